// The few words in which the server's SQL differs from the engine's own, and how the server's
// messages are made fit to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace isql {

// Rewrites one statement for the server, touching nothing inside literals, quoted names or
// comments:
// - in "create table" and "alter table", number(p) becomes numeric(p), and char(n) becomes
//   varchar(n) collate "C", so texts come back without padding and sort by their bytes;
// - like becomes ilike with no escape character, so matching ignores the case of ASCII letters
//   and treats a backslash as itself, as the embedded engine does.
std::string TranslateForServer(std::string_view sql);

// Replaces every whole-word occurrence of each secret in text by "[hidden]".
std::string HideSecrets(std::string text, const std::vector<std::string>& secrets);

// The reason in a failed connection's message from the client library, without the server's
// address and with the secrets hidden: "connection to server at "h", port p failed: FATAL:
// password authentication failed for user "u"" gives "password authentication failed for user
// "[hidden]"".
std::string ConnectionFailureReason(std::string_view message,
                                    const std::vector<std::string>& secrets);

}  // namespace isql
