#include "server_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace isql {

Wait WaitFor(PGconn* connection, short events, Clock::time_point deadline) {
    for (;;) {
        const int socket = PQsocket(connection);
        if (socket < 0) {
            return Wait::Broken;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Wait::Late;
        }
        pollfd p{socket, events, 0};
        const int rc = ::poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
        if (rc > 0) {
            return Wait::Ready;
        }
        if (rc < 0 && errno != EINTR) {
            return Wait::Broken;
        }
    }
}

Wait Flush(PGconn* connection, Clock::time_point deadline) {
    for (;;) {
        const int rc = PQflush(connection);
        if (rc == 0) {
            return Wait::Ready;
        }
        if (rc < 0) {
            return Wait::Broken;
        }
        const Wait w = WaitFor(connection, POLLIN | POLLOUT, deadline);
        if (w != Wait::Ready) {
            return w;
        }
        if (!PQconsumeInput(connection)) {
            return Wait::Broken;
        }
    }
}

Wait Receive(PGconn* connection, Clock::time_point deadline, PGresult*& result) {
    result = nullptr;
    while (PQisBusy(connection)) {
        const Wait w = WaitFor(connection, POLLIN, deadline);
        if (w == Wait::Late) {
            return w;
        }
        if (w == Wait::Broken || !PQconsumeInput(connection)) {
            break;  // the library then hands out its error result
        }
    }
    result = PQgetResult(connection);
    return Wait::Ready;
}

}  // namespace isql
