/*
 * Tests SaveProjectAtomically, which writes a project to a temporary file beside the target,
 * flushes it, reads it back and renames it over the target. Save returns the message as narrow
 * text, and ReadsAs compares a fresh read of a file with an expected project. Failure cases
 * replace entries of platform::Sys() with capture-free lambdas that fail or record what they see.
 * Every failing save must leave the existing project (Existing) byte for byte as it was, with no
 * extra files. The last test forks children that are killed at each successive system call.
 */
#include "document/atomic_save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "document/project_file.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// ok is optional; on success the tests expect an empty message.
std::string Save(const std::string& path, const Project& p, bool* ok = nullptr) {
    char16_t m[512];
    bool result = SaveProjectAtomically(Wide(path).c_str(), p, m, 512);
    if (ok)
        *ok = result;
    return Narrow(m);
}

// False if the read fails or if its result differs from expected in any byte.
bool ReadsAs(const std::string& path, const Project& expected) {
    auto back = std::make_unique<Project>();
    char16_t m[512];
    return ReadProjectFile(Wide(path).c_str(), *back, m, 512) && SameBytes(*back, expected);
}

TEST(AtomicSave, NewFileIsMovedIntoPlace) {
    TempDir dir;
    auto p = FullProject();
    bool ok;
    EXPECT_EQ(Save(dir.File("new.kschm"), *p, &ok), "");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ReadsAs(dir.File("new.kschm"), *p));
    // Only the target remains: the temporary file was renamed into place, not left behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"new.kschm"});
}

TEST(AtomicSave, RelativePathIsTakenFromTheCurrentDirectory) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // The save runs inside the temporary directory so that the relative path resolves there; sub
    // does not exist, yet the save is expected to succeed.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    auto p = NewProject();
    bool ok;
    // The result is checked only after the working directory is restored, so a failing save cannot
    // leave the process in the temporary directory.
    Save("./sub/../rel.kschm", *p, &ok);
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ReadsAs(dir.File("rel.kschm"), *p));
}

// Also bits that deny reading: they are set after the file was read back. Root may write any
// file, so read-only bits keep it from nothing.
TEST(AtomicSave, ReplaceKeepsPermissionBits) {
    TempDir dir;
    std::string target = dir.File("p.kschm");
    std::vector<mode_t> modes{0600, 0640, 0200};
    // Only root can replace files whose bits deny writing; other users are refused, as
    // WriteProtectedTargetIsRefused shows.
    if (::geteuid() == 0) {
        modes.insert(modes.end(), {0444, 0000});
    }
    for (mode_t mode : modes) {
        // The page count varies with the mode, so each round's file differs from the one before.
        auto p = NewProject(1 + mode % 3);
        // Recreates a target with default bits before the mode is applied; the comma discards the
        // message, so this assertion always holds.
        ASSERT_TRUE((Save(target, *NewProject()), true));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        bool ok;
        Save(target, *p, &ok);
        ASSERT_TRUE(ok);
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_TRUE(ReadsAs(target, *p));
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.kschm"});
}

// Another user must never read a private project through the temporary file: the file is the
// owner's alone while the project is written into it, and gets its final bits before the rename
// (the replaced file's, or for a new file 0666 less the mask).
TEST(AtomicSave, TemporaryFileIsPrivateWhileWritten) {
    struct Case {
        const char* name;
        mode_t mask;
        mode_t old;  // 0: no file yet
        mode_t final;
    };
    // For a new file the final bits are 0666 less the mask: 0666 & ~022 = 0644 and 0666 & ~027 =
    // 0640.
    const Case cases[] = {
        {"private project, usual mask", 022, 0600, 0600},
        {"shared project", 022, 0644, 0644},
        {"new project, usual mask", 022, 0, 0644},
        {"new project, group mask", 027, 0, 0640},
    };
    // Static, so the capture-free lambdas below can reach it.
    static std::vector<mode_t> seen;  // the temporary file's bits at each write
    static mode_t atRename;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemCallsGuard guard;
        TempDir dir;
        const std::string target = dir.File("p.kschm");
        if (c.old != 0) {
            Save(target, *NewProject());
            ASSERT_EQ(::chmod(target.c_str(), c.old), 0);
        }
        // umask returns the previous mask, which is put back right after the save.
        const mode_t mask = ::umask(c.mask);
        seen.clear();
        atRename = 0;
        platform::Sys().write = [](int fd, const void* b, size_t n) {
            struct stat info;
            // S_ISREG skips writes to pipes or terminals, such as test output, so only file writes
            // are recorded.
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
                seen.push_back(info.st_mode & 07777);
            }
            return ::write(fd, b, n);
        };
        platform::Sys().rename = [](const char* from, const char* to) {
            struct stat info;
            // 07777 marks a temporary file that could not be examined; it equals no expected final
            // mode.
            atRename = ::stat(from, &info) == 0 ? info.st_mode & 07777 : 07777;
            return ::rename(from, to);
        };
        bool ok;
        Save(target, *FullProject(), &ok);
        ::umask(mask);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(seen.empty());
        // Even when the final bits are wider, such as 0644, every write saw 0600.
        for (mode_t mode : seen) {
            EXPECT_EQ(mode, 0600u);
        }
        EXPECT_EQ(atRename, c.final) << "the final bits are set before the rename";
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.final);
    }
}

TEST(AtomicSave, SymbolicLinkStaysAndItsFileReceivesTheProject) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
    std::string real = dir.File("real/p.kschm");
    std::string link = dir.File("link.kschm");
    Save(real, *NewProject());
    // The link's target is relative, so it resolves from the link's own directory.
    ASSERT_EQ(::symlink("real/p.kschm", link.c_str()), 0);
    auto p = NewProject(5);
    bool ok;
    Save(link, *p, &ok);
    ASSERT_TRUE(ok);
    struct stat st;
    // lstat examines the link itself: it is still a link, so the project went to the file it
    // names.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(ReadsAs(real, *p));

    // A dangling link: the file it names is created.
    std::string dangling = dir.File("dangling.kschm");
    // real/later.kschm does not exist yet.
    ASSERT_EQ(::symlink("real/later.kschm", dangling.c_str()), 0);
    Save(dangling, *p, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ReadsAs(dir.File("real/later.kschm"), *p));
    ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A directory with an existing project that every failing save must leave exactly as it was.
struct Existing : TempDir {
    std::string target = File("p.kschm");
    std::vector<uint8_t> before;
    // Saves a two-page project and keeps its bytes; before is public so a test can take a new
    // snapshot.
    Existing() {
        Save(target, *NewProject(2));
        before = ReadBytes(target);
    }
    // Besides the bytes, the directory must list only p.kschm, so no temporary file was left.
    void ExpectUntouched(const char* what) {
        EXPECT_EQ(ReadBytes(target), before) << what;
        EXPECT_EQ(Names(), std::vector<std::string>{"p.kschm"}) << what;
    }
};

TEST(AtomicSave, InvalidProjectTouchesNothing) {
    Existing e;
    auto p = NewProject();
    // R1 and r1 differ only in case, which makes the project fail validation before any file is
    // touched.
    Append(*p, Component(1, 1, 0, 0, 0, u"R1"));
    Append(*p, Component(2, 1, 5, 0, 0, u"r1"));
    bool ok;
    EXPECT_EQ(Save(e.target, *p, &ok), "Project data is invalid; nothing was saved.");
    EXPECT_FALSE(ok);
    e.ExpectUntouched("invalid");
}

TEST(AtomicSave, BadPaths) {
    Existing e;
    const std::string base = e.path() + "/";
    const std::string invalid = "The project path is invalid or too long.";
    // A path ending in a slash names a directory and no file.
    EXPECT_EQ(Save(base, *NewProject()), invalid);
    EXPECT_EQ(Save(e.path() + "/sub/", *NewProject()), invalid);
    EXPECT_EQ(Save(e.path() + "/.", *NewProject()), invalid);
    EXPECT_EQ(Save("", *NewProject()), invalid);
    // 260 units in all, one more than the 259 allowed below.
    EXPECT_EQ(Save(base + std::string(260 - base.size(), 'x'), *NewProject()), invalid);
    // Units, not bytes, are counted: 'é' is one unit and two bytes.
    std::string accents;
    // Each é is one UTF-16 unit from two UTF-8 bytes; 259 - base.size() of them make 259 units,
    // and the final "e" makes 260.
    for (size_t i = base.size(); i < 259; ++i)
        accents += "\xc3\xa9";
    EXPECT_EQ(Save(base + accents + "e", *NewProject()), invalid);
    e.ExpectUntouched("bad paths");

    bool ok;
    // Exactly 259 units, the longest path accepted.
    std::string longest = base + std::string(259 - base.size(), 'y');
    Save(longest, *NewProject(), &ok);
    EXPECT_TRUE(ok) << "259 units are allowed";
}

TEST(AtomicSave, MissingDirectory) {
    TempDir dir;
    // The directory "no" does not exist, so the temporary file cannot be created beside the target
    // (error 2).
    EXPECT_EQ(Save(dir.File("no/such.kschm"), *NewProject()),
              "Cannot create temporary project file (system error 2: No such file or directory).");
}

TEST(AtomicSave, ReadOnlyDirectory) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories; the seam test covers EACCES";
    }
    Existing e;
    // A 0555 directory takes no new entries, so the temporary file cannot be created while the
    // target stays readable.
    ASSERT_EQ(::chmod(e.path().c_str(), 0555), 0);
    EXPECT_EQ(Save(e.target, *NewProject(3)),
              "Cannot create temporary project file (system error 13: Permission denied).");
    ::chmod(e.path().c_str(), 0755);
    e.ExpectUntouched("read-only");
}

TEST(AtomicSave, UnpairedSurrogateInPageNameFailsTheWrite) {
    Existing e;
    auto p = NewProject();
    // \xDC00 is a lone low surrogate. ValidateProject accepts it, so the failure surfaces only
    // when the text is encoded at the write, as system error 84.
    SetText(p->pages[0].name, kPageNameUnits, u"Page \xDC00");
    ASSERT_TRUE(ValidateProject(*p));
    EXPECT_EQ(Save(e.target, *p),
              "Cannot write and flush project data (system error 84: "
              "Invalid or incomplete multibyte or wide character).");
    e.ExpectUntouched("surrogate");
}

// A file its user may not write is refused before anything is written (as root, only through the
// seam above).
TEST(AtomicSave, WriteProtectedTargetIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file; the seam test covers the refusal";
    }
    Existing e;
    // The refusal comes from the write-access check, the access seam in EverySystemCallFailing,
    // before a temporary file exists.
    ASSERT_EQ(::chmod(e.target.c_str(), 0444), 0);
    std::string m = Save(e.target, *NewProject(3));
    EXPECT_EQ(m, "Cannot replace the project file (system error 13: Permission denied).");
    ASSERT_EQ(::chmod(e.target.c_str(), 0644), 0);
    e.ExpectUntouched("write-protected");
}

TEST(AtomicSave, TargetThatIsADirectoryIsNotReplaced) {
    Existing e;
    ASSERT_EQ(::mkdir(e.File("d.kschm").c_str(), 0755), 0);
    ASSERT_EQ(::close(::creat(e.File("d.kschm/inside").c_str(), 0644)), 0);
    std::string m = Save(e.File("d.kschm"), *NewProject());
    // Only the message prefix is compared, since the error number is not pinned down here.
    EXPECT_EQ(m.rfind("Cannot replace the project file (system error ", 0), 0u) << m;
    EXPECT_EQ(e.Names(), (std::vector<std::string>{"d.kschm", "p.kschm"}));
}

// A device, FIFO or socket is never replaced by a project file (a FIFO stands for them all).
TEST(AtomicSave, TargetThatIsNoRegularFileIsNotReplaced) {
    Existing e;
    ASSERT_EQ(::mkfifo(e.File("f.kschm").c_str(), 0600), 0);
    // A FIFO is refused with error 22, and lstat then shows it is still a FIFO.
    EXPECT_EQ(Save(e.File("f.kschm"), *NewProject()),
              "Cannot replace the project file (system error 22: Invalid argument).");
    struct stat info {};
    ASSERT_EQ(::lstat(e.File("f.kschm").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(e.Names(), (std::vector<std::string>{"f.kschm", "p.kschm"}));
}

// Each system call the save makes, made to fail once it is reached.
int gFailErrno;
TEST(AtomicSave, EverySystemCallFailing) {
    struct Case {
        const char* name;
        void (*install)();
        std::string message;
    };
    using platform::Sys;
    const Case cases[] = {
        {"create",
         [] { Sys().open = [](const char*, int, mode_t) { return errno = gFailErrno, -1; }; },
         "Cannot create temporary project file (system error 13: Permission denied)."},
        {"write access",
         [] { Sys().access = [](const char*, int) { return errno = gFailErrno, -1; }; },
         "Cannot replace the project file (system error 13: Permission denied)."},
        {"permissions",
         [] { Sys().chmod = [](const char*, mode_t) { return errno = gFailErrno, -1; }; },
         "Cannot write temporary project file (system error 13: Permission denied)."},
        {"write",
         [] { Sys().write = [](int, const void*, size_t) -> ssize_t { return errno = EIO, -1; }; },
         "Cannot write and flush project data (system error 5: Input/output error)."},
        {"short write",
         [] {
             Sys().write = [](int fd, const void* b, size_t n) -> ssize_t {
                 // Halves every write, so partial writes are retried, until a one-byte write fails
                 // with EIO.
                 return n > 1 ? ::write(fd, b, n / 2) : (errno = EIO, -1);
             };
         },
         "Cannot write and flush project data (system error 5: Input/output error)."},
        {"disk full", [] { Sys().write = [](int, const void*, size_t) -> ssize_t { return 0; }; },
         "Cannot write and flush project data (system error 28: No space left on device)."},
        {"flush", [] { Sys().fsync = [](int) { return errno = EIO, -1; }; },
         "Cannot write and flush project data (system error 5: Input/output error)."},
        {"close", [] { Sys().close = [](int fd) { return ::close(fd), errno = EIO, -1; }; },
         "Cannot close temporary project file (system error 5: Input/output error)."},
        {"read-back",
         [] {
             // Flips a bit in the last byte of each read, so the read-back finds a file that
             // differs from what was written.
             Sys().read = [](int fd, void* b, size_t n) -> ssize_t {
                 ssize_t got = ::read(fd, b, n);
                 if (got > 0)
                     static_cast<char*>(b)[got - 1] ^= 0x40;  // damaged on the way
                 return got;
             };
         },
         "Invalid, damaged, or unsupported project file. The current project was preserved."},
        {"read-back open",
         [] {
             // Only read-only opens fail, so the temporary file is written and just the verifying
             // open fails.
             Sys().open = [](const char* path, int flags, mode_t mode) {
                 return (flags & O_ACCMODE) == O_RDONLY ? (errno = EMFILE, -1)
                                                        : ::open(path, flags, mode);
             };
         },
         "Cannot open project (system error 24: Too many open files)."},
        {"rename",
         [] { Sys().rename = [](const char*, const char*) { return errno = EXDEV, -1; }; },
         "Cannot replace the project file (system error 18: Invalid cross-device link)."},
    };
    gFailErrno = EACCES;
    for (const auto& c : cases) {
        SystemCallsGuard guard;
        Existing e;
        auto p = FullProject();
        c.install();
        bool ok = true;
        std::string m = Save(e.target, *p, &ok);
        // Reset before the checks, so ExpectUntouched reads through the real calls.
        platform::ResetSystemCalls();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(m, c.message) << c.name;
        e.ExpectUntouched(c.name);
    }
}

TEST(AtomicSave, FailedDirectoryFlushAfterTheRenameIsNoFailure) {
    SystemCallsGuard guard;
    Existing e;
    static int syncs;
    syncs = 0;
    // The first fsync, of the temporary file, is real; the second, after the rename, fails, and
    // the save still counts as successful.
    platform::Sys().fsync = [](int fd) {
        return ++syncs == 1 ? ::fsync(fd) : (errno = EINVAL, -1);
    };
    auto p = NewProject(4);
    bool ok;
    EXPECT_EQ(Save(e.target, *p, &ok), "");
    EXPECT_TRUE(ok);
    // Exactly two flushes were made.
    EXPECT_EQ(syncs, 2);
    EXPECT_TRUE(ReadsAs(e.target, *p));
}

TEST(AtomicSave, MessageIsOptional) {
    TempDir dir;
    EXPECT_TRUE(
        SaveProjectAtomically(Wide(dir.File("a.kschm")).c_str(), *NewProject(), nullptr, 0));
    char16_t m[4] = {u'x'};
    // With size 0 the buffer is left untouched.
    EXPECT_FALSE(SaveProjectAtomically(u"", *NewProject(), m, 0));
    EXPECT_EQ(m[0], u'x');
    EXPECT_FALSE(SaveProjectAtomically(u"", *NewProject(), m, 4));
    // With room for 4 units the message is cut to 3 plus the terminator: "The" from "The project
    // path is invalid or too long."
    EXPECT_EQ(std::u16string(m), u"The");
}

// A save killed at any moment leaves the old or the new project, never anything else. The child
// that saves is killed just before its n-th system call, for every n until the save gets through.
int gCallsLeft;
// With gCallsLeft = n, the first n calls go through and the next one kills the process.
void Step() {
    if (--gCallsLeft < 0)
        ::raise(SIGKILL);
}

TEST(AtomicSave, SurvivesBeingKilledAtAnyMoment) {
    Existing e;
    auto oldProject = NewProject(2);
    ASSERT_TRUE(ReadsAs(e.target, *oldProject));
    auto newProject = FullProject();
    using platform::Sys;

    int sawOld = 0;
    bool finished = false;
    // The loop ends once a child completes the save, or after 10000 rounds.
    for (int calls = 0; !finished && calls < 10000; ++calls) {
        e.before = ReadBytes(e.target);
        // The seams are replaced only in the child, so the parent's reads and saves use the real
        // calls.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gCallsLeft = calls;
            Sys().open = [](const char* path, int flags, mode_t mode) {
                return Step(), ::open(path, flags, mode);
            };
            Sys().read = [](int fd, void* b, size_t n) { return Step(), ::read(fd, b, n); };
            Sys().write = [](int fd, const void* b, size_t n) { return Step(), ::write(fd, b, n); };
            Sys().fsync = [](int fd) { return Step(), ::fsync(fd); };
            Sys().close = [](int fd) { return Step(), ::close(fd); };
            Sys().rename = [](const char* a, const char* b) { return Step(), ::rename(a, b); };
            Sys().chmod = [](const char* path, mode_t mode) { return Step(), ::chmod(path, mode); };
            char16_t m[512];
            const bool ok = SaveProjectAtomically(Wide(e.target).c_str(), *newProject, m, 512);
            ::_exit(ok ? 0 : 1);
        }
        int status;
        ::waitpid(child, &status, 0);
        // False when the child was killed; true when the save ran to its end within the call
        // budget.
        finished = WIFEXITED(status);
        EXPECT_TRUE(!finished || WEXITSTATUS(status) == 0) << "the save failed at call " << calls;
        const bool isOld = ReadsAs(e.target, *oldProject);
        const bool isNew = ReadsAs(e.target, *newProject);
        // Whatever call the child died before, the target holds either the old or the new project.
        ASSERT_TRUE(isOld || isNew) << "killed before system call " << calls;
        EXPECT_TRUE(isNew || !finished) << "a finished save leaves the new project";
        sawOld += isOld;
        // Removes the killed save's temporary files, so each round starts with only p.kschm.
        for (const auto& name : e.Names()) {
            if (name != "p.kschm")
                ::unlink(e.File(name).c_str());  // a killed save's leftover
        }
        if (isNew && !finished) {
            // Restores the old project so that later rounds can still tell old from new.
            Save(e.target, *oldProject);  // killed after the rename: start over from the old one
        }
    }
    EXPECT_TRUE(finished);
    // More than 10 kills left the old project, so many points before the rename were exercised.
    EXPECT_GT(sawOld, 10);
}

}  // namespace
}  // namespace kes
