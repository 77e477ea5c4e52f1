// Waiting on a server connection that does not block, with an end to every wait: the server
// backend and its bulk copy share these, so no wait for a server that stopped answering lasts
// longer than the statement limit.
#pragma once

#include <libpq-fe.h>

#include <chrono>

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

}  // namespace isql
