// The simulator's process: started without a shell, in a process group of its own so that a
// cancel or a time-out ends everything it started, and read until it ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "simulation/ngspice.h"

extern char** environ;

namespace kes::ngspice {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(25);
constexpr auto kTermGrace = std::chrono::milliseconds(500);

// The caller's environment with the C locale, so that ngspice reads and writes numbers with a
// decimal point whatever the user's locale says, and with the run's folder as its home: what
// ngspice and its line editor look for in a home (start-up files, a history) is then only what
// the run put there, which is nothing.
std::vector<std::string> ChildEnvironment(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (entry.starts_with("LC_") || entry.starts_with("LANG=") ||
            entry.starts_with("LANGUAGE=") || entry.starts_with("HOME=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.emplace_back("LC_ALL=C");
    env.emplace_back("LANG=C");
    env.emplace_back("HOME=" + home);
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Whether the child has ended, leaving it a zombie (its process group id stays reserved until
// it is reaped, so the group can still be signalled safely).
bool Ended(pid_t pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Ends the whole group: SIGTERM, a moment to go, then SIGKILL; reaps the child.
void EndGroup(pid_t pid, bool gently) {
    if (gently) {
        ::kill(-pid, SIGTERM);
        const auto until = Clock::now() + kTermGrace;
        while (!Ended(pid) && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::kill(-pid, SIGKILL);  // what is left of the group, the child itself included
}

// Reads what is there into output (up to its limit); false at the end of the pipe.
bool Drain(int fd, std::string& output) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        const size_t room = kMaxOutputBytes - std::min(kMaxOutputBytes, output.size());
        output.append(buffer, std::min(size_t(n), room));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

class Spawn {
  public:
    Spawn() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~Spawn() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

}  // namespace

ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, double timeLimit, const std::atomic<bool>& cancel,
                      const std::function<void(std::string_view)>& progress, uint64_t fileLimit) {
    ProcessRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    Spawn spawn;
    int rc = posix_spawn_file_actions_addopen(&spawn.actions_, 0, "/dev/null", O_RDONLY, 0);
    rc = rc ? rc : posix_spawn_file_actions_adddup2(&spawn.actions_, fds[1], 1);
    rc = rc ? rc : posix_spawn_file_actions_adddup2(&spawn.actions_, fds[1], 2);
    rc = rc ? rc : posix_spawn_file_actions_addclosefrom_np(&spawn.actions_, 3);
    rc = rc ? rc : posix_spawn_file_actions_addchdir_np(&spawn.actions_, dir.c_str());
    // A group of its own; no signal blocked or ignored that the caller blocks or ignores.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    rc = rc ? rc : posix_spawnattr_setpgroup(&spawn.attr_, 0);
    rc = rc ? rc : posix_spawnattr_setsigmask(&spawn.attr_, &none);
    rc = rc ? rc : posix_spawnattr_setsigdefault(&spawn.attr_, &all);
    rc =
        rc ? rc
           : posix_spawnattr_setflags(&spawn.attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSIGDEF);
    // A relative path names a program from the caller's folder, not from the run's.
    std::string path = program;
    if (path.find('/') != std::string::npos && path[0] != '/') {
        std::error_code ec;
        path = std::filesystem::absolute(path, ec).string();
    }
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::error_code homeError;
    const std::filesystem::path home = std::filesystem::absolute(dir, homeError);
    std::vector<std::string> envStrings = ChildEnvironment(homeError ? dir : home.string());
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> envp = Pointers(envStrings);
    pid_t pid = -1;
    if (rc == 0) {
        // A name is looked up in PATH; a path (with a '/') is run as it stands.
        rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, path.c_str(), &spawn.actions_, &spawn.attr_, argv.data(),
                                envp.data())
                 : posix_spawn(&pid, path.c_str(), &spawn.actions_, &spawn.attr_, argv.data(),
                               envp.data());
    }
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        run.startError = rc;
        return run;
    }
    // The results it may write are bounded, so a run cannot fill the disk.
    const struct rlimit files = {fileLimit, fileLimit};
    ::prlimit(pid, RLIMIT_FSIZE, &files, nullptr);

    const auto start = Clock::now();
    const auto limit = std::chrono::duration<double>(timeLimit);
    long reported = -1;
    bool open = true;
    run.end = ProcessEnd::Exited;
    while (true) {
        if (cancel.load()) {
            run.end = ProcessEnd::Cancelled;
            break;
        }
        const auto elapsed = Clock::now() - start;
        if (elapsed >= limit) {
            run.end = ProcessEnd::TimedOut;
            break;
        }
        const long seconds =
            long(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
        if (progress && seconds != reported) {
            reported = seconds;
            progress("Simulating: " + std::to_string(seconds) + " s");
        }
        if (open) {
            pollfd p{fds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, int(kPollInterval.count()));
            if (ready > 0) {
                open = Drain(fds[0], run.output);
            } else if (ready < 0 && errno != EINTR) {
                open = false;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The program may end while something it started still holds the pipe.
        if (Ended(pid)) {
            pollfd p{fds[0], POLLIN, 0};
            for (int reads = 0; open && reads < 64 && ::poll(&p, 1, 0) > 0; ++reads) {
                open = Drain(fds[0], run.output);
            }
            break;
        }
    }
    ::close(fds[0]);
    EndGroup(pid, run.end != ProcessEnd::Exited);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = status;
    return run;
}

}  // namespace kes::ngspice
