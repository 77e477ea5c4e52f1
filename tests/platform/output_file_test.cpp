/*
 * Tests of OutputFile, which puts new contents in a temporary file beside the output and renames
 * it over the output at Commit, while devices and FIFOs are written directly. Each test calls
 * Open, Write and Commit in that order, either through WriteThrough or one by one, and then checks
 * the receiving file's contents, its mode bits and the directory listing. Checking the listing
 * shows that no temporary file is left behind. Some tests replace single system calls in the Sys()
 * table with lambdas that fail or record what they see, inside a SystemCallsGuard's scope.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/fixtures.h"

namespace kes::platform {
namespace {

using test::ReadText;
using test::SystemCallsGuard;
using test::TempDir;
using test::WriteText;

// Uses lstat by default, so a symlink reports its own type. If the call fails, the expectation
// fails and the zeroed struct gives mode 0.
mode_t ModeOf(const std::string& path, bool followLinks = false) {
    struct stat info {};
    EXPECT_EQ(followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Open, write, commit; the first error, or "" when all went well.
std::string WriteThrough(const std::string& path, const std::vector<std::string>& protect,
                         std::string_view data) {
    OutputFile out;
    std::string error;
    // The short-circuit stops at the first step that fails, so error holds that step's message and
    // no later step runs.
    if (!out.Open(path, protect, error) || !out.Write(data, error) || !out.Commit(error)) {
        // A failure that set no message must still differ from success, which is the empty string.
        return error.empty() ? "(no message)" : error;
    }
    return "";
}

TEST(OutputFile, RegularFilesAreReplacedWholeKeepingModeAndLinks) {
    // The umask can only be read by setting it, so it is set to 0 and put back at once. A new file
    // then expects 0666 & ~mask, for example 0644 under 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setUp;
        std::string output;    // written through this name
        std::string receiver;  // the file that must hold the data afterwards
        mode_t mode;
        // Every entry expected in the directory afterwards, so a leftover temporary file makes the
        // comparison fail.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"new file", [](const TempDir&) {}, "out", "out", 0666 & ~mask, {"out"}},
        {"existing 0640",
         [](const TempDir& d) {
             // The old contents are longer than "new", so a file that was overwritten in place
             // instead of replaced would keep a tail and fail the ReadText check.
             WriteText(d.File("out"), "old contents, longer than the new");
             ::chmod(d.File("out").c_str(), 0640);
         },
         "out",
         "out",
         0640,
         {"out"}},
        {"existing 0444",
         [](const TempDir& d) {
             WriteText(d.File("out"), "old");
             ::chmod(d.File("out").c_str(), 0444);
         },
         "out",
         "out",
         0444,
         {"out"}},
        {"link to a file",
         [](const TempDir& d) {
             // The output is written through the link, so the data and the 0600 mode must end up
             // on the target.
             WriteText(d.File("target"), "old");
             ::chmod(d.File("target").c_str(), 0600);
             ::symlink("target", d.File("link").c_str());
         },
         "link",
         "target",
         0600,
         {"link", "target"}},
        {"dangling link",
         [](const TempDir& d) { ::symlink("fresh", d.File("link").c_str()); },
         "link",
         "fresh",
         0666 & ~mask,
         {"fresh", "link"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode == 0444 && ::geteuid() != 0) {
            continue;  // only root may replace a file it cannot write (others are refused below)
        }
        TempDir dir;
        c.setUp(dir);
        // An empty string means that Open, Write and Commit all succeeded.
        ASSERT_EQ(WriteThrough(dir.File(c.output), {}, "new"), "");
        EXPECT_EQ(ReadText(dir.File(c.receiver)), "new");
        // Masking with 07777 drops the file-type bits, so only the permission, setuid, setgid and
        // sticky bits are compared.
        EXPECT_EQ(ModeOf(dir.File(c.receiver)) & 07777, c.mode);
        EXPECT_EQ(dir.Names(), c.names) << "no temporary file is left";
        if (c.output != c.receiver) {
            // ModeOf uses lstat here, so this checks that the link was not replaced by a regular
            // file.
            EXPECT_TRUE(S_ISLNK(ModeOf(dir.File(c.output)))) << "the link stays a link";
        }
    }
}

// A private file's new contents are never readable by others through the temporary file: it is
// the owner's alone while written, and gets its final bits (the replaced file's, or 0666 less the
// mask) before the rename.
TEST(OutputFile, TemporaryFileIsPrivateWhileWritten) {
    struct Case {
        const char* name;
        mode_t mask;
        mode_t old;  // 0: no file yet
        mode_t final;
    };
    const Case cases[] = {
        {"private file, usual mask", 022, 0600, 0600},
        {"shared file", 022, 0644, 0644},
        {"new file, usual mask", 022, 0, 0644},
        {"new file, group mask", 027, 0, 0640},
    };
    // These are static so that the capture-less lambdas installed below can write them.
    static mode_t atWrite, atRename;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemCallsGuard guard;
        TempDir dir;
        if (c.old != 0) {
            WriteText(dir.File("out"), "secret");
            ASSERT_EQ(::chmod(dir.File("out").c_str(), c.old), 0);
        }
        // The old mask is restored right after WriteThrough and before any ASSERT, so a failed
        // assertion cannot leave this case's mask on the process.
        const mode_t mask = ::umask(c.mask);
        // 07777 means "not seen" or "fstat failed"; no expected mode equals it.
        atWrite = atRename = 07777;
        // Records the mode of the descriptor at the moment data is written, then passes the call
        // through to the real write.
        Sys().write = [](int fd, const void* b, size_t n) {
            struct stat info;
            atWrite = ::fstat(fd, &info) == 0 ? info.st_mode & 07777 : 07777;
            return ::write(fd, b, n);
        };
        // Records the mode of the source path, the temporary file, just before it is renamed over
        // the output.
        Sys().rename = [](const char* from, const char* to) {
            struct stat info;
            atRename = ::stat(from, &info) == 0 ? info.st_mode & 07777 : 07777;
            return ::rename(from, to);
        };
        const std::string error = WriteThrough(dir.File("out"), {}, "new secret");
        ::umask(mask);
        ASSERT_EQ(error, "");
        // The temporary file is 0600 in every case, even the shared 0644 file.
        EXPECT_EQ(atWrite, 0600u);
        // For example, a new file under mask 027 gets 0666 & ~027 = 0640, and it has those bits
        // before the rename.
        EXPECT_EQ(atRename, c.final) << "the final bits are set before the rename";
        EXPECT_EQ(ModeOf(dir.File("out")) & 07777, c.final);
    }
}

TEST(OutputFile, RelativeNamesAreWrittenInTheCurrentDirectory) {
    TempDir dir;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    // Switching into the temporary directory makes the relative output name and protect name
    // resolve there.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::string error = WriteThrough("out.csv", {"in.csv"}, "rows");
    // The working directory is restored before the expectations, so a failure does not leave later
    // tests in the wrong directory.
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadText(dir.File("out.csv")), "rows");
    // The temporary file was created in the current directory and renamed away, so only out.csv
    // remains.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.csv"});
}

TEST(OutputFile, DevicesAndFifosReceiveTheDataThemselves) {
    // /dev/null is written directly and stays a character device rather than becoming a renamed
    // regular file.
    EXPECT_EQ(WriteThrough("/dev/null", {}, "gone"), "");
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));

    // Writes to /dev/full fail with ENOSPC. The message is "cannot write", the path, and the
    // system's text for the error.
    EXPECT_EQ(WriteThrough("/dev/full", {}, "x"),
              "cannot write /dev/full: No space left on device");
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));

    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing waits for a reader, and the data is larger than the pipe holds,
    // so a reader thread has to drain it while WriteThrough runs.
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        // The reader reads until end of file, which comes when the output closes its end.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, size_t(n));
        }
        ::close(fd);
    });
    const std::string data(200000, 'p');  // more than the pipe holds at once
    EXPECT_EQ(WriteThrough(fifo, {}, data), "");
    reader.join();
    EXPECT_EQ(received, data);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    // No temporary file is made beside a FIFO.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pipe"});
}

// A window cannot wait for a FIFO's reader: asked not to, the output refuses a FIFO that no
// program reads, and writes normally (blocking) into one that is read.
TEST(OutputFile, AnUnreadFifoIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    OutputFile unread;
    // RefuseUnreadFifo is set before Open, which is where the check happens.
    unread.RefuseUnreadFifo();
    std::string error;
    // With no reader, Open returns false at once instead of waiting.
    EXPECT_FALSE(unread.Open(fifo, {}, error));
    EXPECT_EQ(error, "cannot write " + fifo + ": no program reads from it");

    // O_NONBLOCK lets this open return without a writer present, so a reader exists before the
    // output opens.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OutputFile read;
    read.RefuseUnreadFifo();
    ASSERT_TRUE(read.Open(fifo, {}, error)) << error;
    // After Open the descriptor is back in blocking mode, so a full pipe makes writes wait rather
    // than fail.
    EXPECT_EQ(::fcntl(read.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_TRUE(read.Write("pdf", error)) << error;
    ASSERT_TRUE(read.Commit(error)) << error;
    char buffer[8] = {};
    // The buffer is zero-filled and holds 8 bytes, so the 3 bytes read form a terminated string.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer), "pdf");
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST(OutputFile, RefusesWhatItMustNotReplace) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setUp;
        std::string output;
        std::string message;  // after "cannot write DIR/", or the protected file's name
    };
    const Case cases[] = {
        {"directory", [](const TempDir& d) { ::mkdir(d.File("out").c_str(), 0755); }, "out",
         "out: it is a directory"},
        {"socket",
         [](const TempDir& d) {
             // Binding a Unix socket to the path leaves a socket node in the directory even after
             // the socket is closed.
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // Copying at most size - 1 bytes into the zeroed address keeps sun_path terminated.
             std::strncpy(address.sun_path, d.File("out").c_str(), sizeof address.sun_path - 1);
             ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(s);
         },
         "out", "out: it is a socket"},
        {"the input", [](const TempDir&) {}, "in", "in: it is the input file"},
        {"the input through a link",
         [](const TempDir& d) { ::symlink("in", d.File("out").c_str()); }, "out", "in"},
        {"the input through a linked directory",
         [](const TempDir& d) { ::symlink(".", d.File("sub").c_str()); }, "sub/in", "in"},
        {"a hard link of the input",
         [](const TempDir& d) { ::link(d.File("in").c_str(), d.File("out").c_str()); }, "out",
         "in"},
        {"a protected file that does not exist yet", [](const TempDir&) {}, "db-journal",
         "db-journal: it is the input file"},
        {"a protected file that does not exist yet, by another name",
         [](const TempDir& d) { ::symlink("db-journal", d.File("out").c_str()); }, "out",
         "db-journal"},
        {"a missing directory", [](const TempDir&) {}, "no/out",
         "no/out: No such file or directory"},
        {"a file as directory", [](const TempDir&) {}, "in/out", "in/out: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Every case has the input file "in", so the test can check that it is never changed.
        WriteText(dir.File("in"), "the input");
        c.setUp(dir);
        // A refusal must leave the directory exactly as it was.
        const std::vector<std::string> before = dir.Names();
        // db-journal is protected but never created, so protection has to hold for a name that
        // does not exist yet.
        const std::string error =
            WriteThrough(dir.File(c.output), {dir.File("in"), dir.File("db-journal")}, "new");
        // A message of a bare name: the output is that protected file under another name.
        const std::string expected =
            c.message.find(':') == std::string::npos
                ? dir.File(c.output) + ": it is the same file as the input " + dir.File(c.message)
                : dir.File(c.message);
        EXPECT_EQ(error, "cannot write " + expected);
        EXPECT_EQ(ReadText(dir.File("in")), "the input");
        EXPECT_EQ(dir.Names(), before);
    }
}

TEST(OutputFile, UncommittedOutputLeavesTheOldFile) {
    TempDir dir;
    WriteText(dir.File("out"), "old");
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.Open(dir.File("out"), {}, error)) << error;
        ASSERT_TRUE(out.Write("half of it", error)) << error;
        // While the data is being written, the old file and the temporary file both exist.
        EXPECT_EQ(dir.Names().size(), 2u);
    }
    EXPECT_EQ(ReadText(dir.File("out")), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out"});
}

// Each system call the output makes, made to fail once it is reached: the message names the
// output and the cause, the old file stays and no temporary file is left.
TEST(OutputFile, EverySystemCallFailing) {
    struct Case {
        const char* name;
        // A plain function pointer, which the capture-less case lambdas convert to.
        void (*install)();
        std::string cause;
    };
    // A write that returns 0 bytes is reported as a full disk. The failing close still closes the
    // real descriptor, so no descriptor leaks.
    const Case cases[] = {
        {"create", [] { Sys().open = [](const char*, int, mode_t) { return errno = EACCES, -1; }; },
         "Permission denied"},
        {"write access", [] { Sys().access = [](const char*, int) { return errno = EACCES, -1; }; },
         "Permission denied"},
        {"examine", [] { Sys().lstat = [](const char*, struct stat*) { return errno = EIO, -1; }; },
         "Input/output error"},
        {"write",
         [] { Sys().write = [](int, const void*, size_t) -> ssize_t { return errno = EIO, -1; }; },
         "Input/output error"},
        {"disk full", [] { Sys().write = [](int, const void*, size_t) -> ssize_t { return 0; }; },
         "No space left on device"},
        {"flush", [] { Sys().fsync = [](int) { return errno = EIO, -1; }; }, "Input/output error"},
        {"permissions", [] { Sys().fchmod = [](int, mode_t) { return errno = EPERM, -1; }; },
         "Operation not permitted"},
        {"close", [] { Sys().close = [](int fd) { return ::close(fd), errno = EIO, -1; }; },
         "Input/output error"},
        {"rename",
         [] { Sys().rename = [](const char*, const char*) { return errno = EXDEV, -1; }; },
         "Invalid cross-device link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemCallsGuard guard;
        TempDir dir;
        WriteText(dir.File("out"), "old");
        // The hook is installed after WriteText, so the setup itself uses the real calls.
        c.install();
        EXPECT_EQ(WriteThrough(dir.File("out"), {}, "new"),
                  "cannot write " + dir.File("out") + ": " + c.cause);
        // The real calls are restored before the checks, because ReadText and Names would
        // otherwise hit the failing hook.
        ResetSystemCalls();
        EXPECT_EQ(ReadText(dir.File("out")), "old");
        // No temporary file is left, even when the failure comes after it was created.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"out"});
    }
}

TEST(OutputFile, DeviceErrorsAtCloseAreReported) {
    SystemCallsGuard guard;
    Sys().close = [](int fd) { return ::close(fd), errno = EIO, -1; };
    // A device is written without a rename, so an error at close is the last point where a failure
    // can show, and it must still be reported.
    EXPECT_EQ(WriteThrough("/dev/null", {}, "x"), "cannot write /dev/null: Input/output error");
}

}  // namespace
}  // namespace kes::platform
