/*
 * Waits on a non-blocking libpq connection and looks up server names, each bounded by a caller's
 * deadline. WaitFor polls the socket, working out the time left afresh each round. Flush and
 * Receive build on it: one pushes queued output, the other pulls input until the library has a
 * whole result. LookUpHost runs getaddrinfo on a detached thread and waits on a condition variable
 * only until the deadline, sharing a reference-counted block with that thread.
 */
#include "server_wait.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace isql {

Wait WaitFor(PGconn* connection, short events, Clock::time_point deadline) {
    for (;;) {
        const int socket = PQsocket(connection);
        if (socket < 0) {
            return Wait::Broken;
        }
        // Rounding up matters: with 0.3 ms left, truncation would give 0 and report Late before
        // the deadline, while ceil gives a 1 ms poll.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Wait::Late;
        }
        pollfd p{socket, events, 0};
        // poll takes an int timeout, so a far deadline is clamped; after EINTR the next round
        // polls only for what remains.
        const int rc = ::poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
        if (rc > 0) {
            return Wait::Ready;
        }
        // A timeout (rc 0) loops, and the next round returns Late.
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
        // PQflush returned 1: the library may need to read input before it can send more, so both
        // directions are watched.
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
        // Breaking out still calls PQgetResult, which then yields the library's error result
        // rather than null.
        if (w == Wait::Broken || !PQconsumeInput(connection)) {
            break;  // the library then hands out its error result
        }
    }
    result = PQgetResult(connection);
    return Wait::Ready;
}

bool IsHostName(const std::string& host) {
    if (host.empty() || host.front() == '/' || host.front() == '@') {
        return false;  // the default (a socket), a socket folder, or an abstract socket
    }
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) != 1 &&
           inet_pton(AF_INET6, host.c_str(), address) != 1;
}

Lookup LookUpHost(const std::string& host, Clock::time_point deadline,
                  std::vector<std::string>& addresses, std::string& error) {
    // The lookup runs on a thread of its own; when it outlasts the deadline the caller goes on
    // without it, and the thread ends by itself once the system gives up. What both share is
    // kept for as long as either needs it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int code = 0;
        std::vector<std::string> addresses;
    };
    auto shared = std::make_shared<Shared>();
    try {
        // host is captured by value and Shared by shared_ptr, so an abandoned thread writes only
        // into memory it still owns.
        std::thread([shared, host] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* list = nullptr;
            const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
            std::vector<std::string> found;
            // An address reported twice is kept once, at its first position.
            for (const addrinfo* a = code == 0 ? list : nullptr; a != nullptr; a = a->ai_next) {
                char text[NI_MAXHOST];
                if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0,
                                  NI_NUMERICHOST) == 0 &&
                    std::find(found.begin(), found.end(), text) == found.end()) {
                    found.emplace_back(text);
                }
            }
            if (list != nullptr) {
                ::freeaddrinfo(list);
            }
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->code = code;
            shared->addresses = std::move(found);
            shared->finished = true;
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        error = "no thread could be started to look the name up";
        return Lookup::Failed;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The predicate absorbs spurious wakeups; false means the deadline passed with the thread
    // still running.
    if (!shared->done.wait_until(lock, deadline, [&] { return shared->finished; })) {
        return Lookup::Late;
    }
    // A lookup that succeeds but yields no address is still a failure.
    if (shared->code != 0 || shared->addresses.empty()) {
        error = shared->code != 0 ? ::gai_strerror(shared->code) : "no address";
        return Lookup::Failed;
    }
    addresses = std::move(shared->addresses);
    return Lookup::Found;
}

}  // namespace isql
