// The few words in which the server's SQL differs from the engine's own, and how the server's
// messages are made fit to show.
#pragma once

#include <optional>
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

// Whether a statement can only read, so that running it a second time changes nothing: it
// starts with select or with, and no word of it (outside literals and quoted names) writes or
// takes a value from a sequence. Anything the word scan could misread (a backslash or dollar
// sign outside a plain literal or quoted name, a literal with backslash escapes, a comment
// inside a comment, a second statement) counts as a write. A select that calls a function with
// effects of its own is taken for a read; the engine's callers send no such thing.
bool OnlyReads(std::string_view sql);

// Whether a statement only opens a transaction (begin, begin work, begin transaction, start
// transaction), which changes nothing by itself.
bool OnlyBegins(std::string_view sql);

// Takes the setting keyword out of a connection string (keyword=value pairs, or a URI's query
// parameters), so that what is left is for the client library, which refuses words it does not
// know. Gives the last value set (the library's rule), or nothing when the keyword is absent.
// Text the parse cannot read is left as it is, for the library to refuse.
std::optional<std::string> TakeSetting(std::string& conf, std::string_view keyword);

}  // namespace isql
