// The simulator's process: started without a shell, in a process group of its own so that a
// cancel or a time-out ends everything it started, and read until it ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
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

// The program a name without a '/' stands for, looked up in PATH as a shell would; a path
// with a '/' stands as it is, a relative one from the caller's folder, not from the run's.
std::string ProgramPath(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        if (program[0] == '/') {
            return program;
        }
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(program, ec);
        return ec ? program : absolute.string();
    }
    const char* pathVariable = std::getenv("PATH");
    const std::string_view path = pathVariable != nullptr && *pathVariable != '\0'
                                      ? std::string_view(pathVariable)
                                      : std::string_view("/usr/local/bin:/usr/bin:/bin");
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string candidate(path.substr(begin, end - begin));
        candidate = (candidate.empty() ? "." : candidate) + "/" + program;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return {};
}

// The child's side of the start, between fork and exec: only calls that are safe there in a
// program with threads (no allocation, no locks). The file-size limit is set here, before the
// simulator runs a single instruction, so no results it writes can outgrow it. A failure is told
// through the error pipe, which closes by itself when the exec succeeds.
[[noreturn]] void StartChild(const char* path, char* const* argv, char* const* envp,
                             const char* dir, int output, int errorPipe, rlim_t fileLimit) {
    int error = 0;
    // A group of its own, so that a cancel or a time-out reaches everything it starts; no signal
    // blocked or ignored that the caller blocks or ignores.
    sigset_t none;
    sigemptyset(&none);
    struct sigaction defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        ::sigaction(sig, &defaults, nullptr);  // SIGKILL, SIGSTOP and the gaps refuse; harmless
    }
    const struct rlimit files = {fileLimit, fileLimit};
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (::setpgid(0, 0) != 0 || ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || input < 0 ||
        ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 ||
        ::chdir(dir) != 0 || ::setrlimit(RLIMIT_FSIZE, &files) != 0) {
        error = errno;
    } else {
        // Nothing of the caller's stays open in the simulator but its three standard streams;
        // the error pipe closes at the exec.
        if (errorPipe > 3) {
            ::close_range(3, unsigned(errorPipe) - 1, 0);
        }
        ::close_range(unsigned(errorPipe) + 1, ~0U, 0);
        ::execve(path, argv, envp);
        error = errno;
    }
    [[maybe_unused]] const ssize_t told = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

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
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::error_code homeError;
    const std::filesystem::path home = std::filesystem::absolute(dir, homeError);
    std::vector<std::string> envStrings = ChildEnvironment(homeError ? dir : home.string());
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> envp = Pointers(envStrings);
    const std::string path = ProgramPath(program);
    int errors[2];
    if (path.empty() || ::pipe2(errors, O_CLOEXEC) != 0) {
        run.startError = path.empty() ? ENOENT : errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    // Everything the child needs is made before the fork: it only makes calls that are safe in
    // a copy of a program with threads. The results it may write are bounded, so a run cannot
    // fill the disk.
    const pid_t pid = ::fork();
    if (pid == 0) {
        StartChild(path.c_str(), argv.data(), envp.data(), dir.c_str(), fds[1], errors[1],
                   rlim_t(fileLimit));
    }
    const int forkError = errno;
    ::close(fds[1]);
    ::close(errors[1]);
    int childError = 0;
    ssize_t told = 0;
    if (pid > 0) {
        do {
            told = ::read(errors[0], &childError, sizeof childError);
        } while (told < 0 && errno == EINTR);
    }
    ::close(errors[0]);
    if (pid < 0 || told > 0) {
        ::close(fds[0]);
        if (pid > 0) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        run.startError = pid < 0 ? forkError : (told == sizeof childError ? childError : EIO);
        return run;
    }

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
