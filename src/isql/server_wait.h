// Waiting on a server connection that does not block, with an end to every wait: the server
// backend and its bulk copy share these, so no wait for a server that stopped answering lasts
// longer than the statement limit.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <vector>

namespace isql {

using Clock = std::chrono::steady_clock;

enum class Wait { Ready, Late, Broken };

// Waits until the connection's socket is ready for events, or the deadline passes.
Wait WaitFor(PGconn* connection, short events, Clock::time_point deadline);

// Sends what the client library holds back (the connection does not block), reading what
// arrives meanwhile, as the library asks.
Wait Flush(PGconn* connection, Clock::time_point deadline);

// The next result of the statement running on connection, or null when it has none left; Late
// when the server sent nothing in time. A broken connection gives the library's error result.
Wait Receive(PGconn* connection, Clock::time_point deadline, PGresult*& result);

// The outcome of looking up a server's name.
enum class Lookup { Found, Late, Failed };

// Whether host names a server that the client library would look up by name: not a socket
// folder, and not an address in figures.
bool IsHostName(const std::string& host);

// Looks host up as the client library would (every address of a stream socket, in the order the
// system gives them, each as figures), giving up when the deadline passes: the system's lookup
// has no limit of its own that a caller can set, and a name server that never answers holds it
// for as long as the system's resolver settings say. Failed: error is the system's reason.
Lookup LookUpHost(const std::string& host, Clock::time_point deadline,
                  std::vector<std::string>& addresses, std::string& error);

}  // namespace isql
