#include "recovery/recovery.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "document/atomic_save.h"
#include "document/project_file.h"
#include "support/fixtures.h"

namespace kes::recovery {
namespace {

using namespace kes::test;

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

ProcessIdentity Self() {
    ProcessIdentity self;
    EXPECT_TRUE(CurrentProcess(self));
    return self;
}

TEST(RecoverySetting, IntervalFromText) {
    const struct {
        const char* text;
        bool present;
        int expected;
    } cases[] = {
        {"", false, 60},
        {"60", true, 60},
        {"0", true, 0},
        {" 15 ", true, 15},
        {"-5", true, 60},
        {"1.5", true, 60},
        {"abc", true, 60},
        {"", true, 60},
        {"90000", true, 86400},
        {"99999999999999999999", true, 60},
        {"18446744073709551615", true, 86400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntervalFromSetting(c.text, c.present), c.expected) << c.text;
    }
}

TEST(RecoverySchedule, CopiesOnlyAfterChangesAndAtMostOnceAnInterval) {
    Schedule s;
    // No change: never due, however long the project stays modified.
    EXPECT_FALSE(Due(s, 0, 60, true, true));
    EXPECT_FALSE(Due(s, 1000, 60, true, true));
    // A change is due an interval after the tick that first saw it, not before.
    NoteChange(s);
    EXPECT_FALSE(Due(s, 1000, 60, true, true));
    EXPECT_FALSE(Due(s, 1059.9, 60, true, true));
    NoteChange(s);  // more changes do not push the copy further away
    EXPECT_TRUE(Due(s, 1060, 60, true, true));
    CopyWritten(s);
    EXPECT_FALSE(Due(s, 1061, 60, true, true));
    NoteChange(s);
    EXPECT_FALSE(Due(s, 1062, 60, true, true));
    EXPECT_FALSE(Due(s, 1100, 60, true, true));
    EXPECT_TRUE(Due(s, 1122, 60, true, true));
    // A failed write is tried again an interval later.
    CopyFailed(s, 1122, 60);
    EXPECT_FALSE(Due(s, 1150, 60, true, true));
    EXPECT_TRUE(Due(s, 1182, 60, true, true));
    // Saved or closed: nothing is owed.
    Clean(s);
    EXPECT_FALSE(Due(s, 5000, 60, true, true));
}

TEST(RecoverySchedule, OffAtZeroAndWithoutUnsavedChanges) {
    for (int interval : {0, -1}) {
        Schedule s;
        NoteChange(s);
        for (double t : {0.0, 100.0, 100000.0}) {
            EXPECT_FALSE(Due(s, t, interval, true, true)) << interval;
        }
    }
    Schedule s;
    NoteChange(s);
    EXPECT_FALSE(Due(s, 0, 1, true, false));  // not modified
    EXPECT_FALSE(Due(s, 10, 1, true, false));
    EXPECT_FALSE(Due(s, 20, 1, false, true));  // no project
    // Once modified again the interval starts from then.
    EXPECT_FALSE(Due(s, 30, 1, true, true));
    EXPECT_TRUE(Due(s, 31, 1, true, true));
}

TEST(RecoveryRecord, RoundTripAndDamagedRecordsRefused) {
    CopyRecord r;
    r.sequence = 7;
    r.writtenAt = 1765670400;
    r.file = u"/home/me/d\u00e9j\u00e0 vu\nline.kschm";
    r.size = 123456;
    r.hash = 0xFEDCBA9876543210ull;
    CopyRecord back;
    ASSERT_TRUE(ParseRecord(FormatRecord(r), back));
    EXPECT_EQ(back.sequence, r.sequence);
    EXPECT_EQ(back.writtenAt, r.writtenAt);
    EXPECT_EQ(back.file, r.file);
    EXPECT_EQ(back.size, r.size);
    EXPECT_EQ(back.hash, r.hash);
    r.file.clear();  // untitled
    ASSERT_TRUE(ParseRecord(FormatRecord(r), back));
    EXPECT_TRUE(back.file.empty());

    const std::string good = FormatRecord(r);
    const std::string bad[] = {
        "",
        good.substr(0, good.size() - 1),  // cut short
        good.substr(0, good.size() / 2),  // a key missing
        good + "size=1\n",                // a key twice
        good + "extra=1\n",               // an unknown key
        "kestrine-recovery 2\n" + good.substr(good.find('\n') + 1),
        "kestrine-recovery 1\nsequence=1\nwritten=1\nfile=zz\nsize=1\nhash=1\n",    // not hex
        "kestrine-recovery 1\nsequence=1\nwritten=1\nfile=2e2e\nsize=1\nhash=1\n",  // relative
        "kestrine-recovery 1\nsequence=1\nwritten=1\nfile=2fff\nsize=1\nhash=1\n",  // bad UTF-8
        "kestrine-recovery 1\nsequence=-1\nwritten=1\nfile=\nsize=1\nhash=1\n",
        "kestrine-recovery 1\nsequence=1\nwritten=1\nfile=2f" + std::string(600, '6') +
            "\nsize=1\nhash=1\n",  // a path longer than any the editor keeps
    };
    for (const std::string& text : bad) {
        EXPECT_FALSE(ParseRecord(text, back)) << text;
    }

    ProcessIdentity owner{4242, 99, "boot-id", "host\nname"}, parsed;
    std::u16string file;
    ASSERT_TRUE(ParseOwner(FormatOwner(owner, u"/a/b.kschm"), parsed, &file));
    EXPECT_EQ(file, u"/a/b.kschm");
    EXPECT_EQ(parsed.pid, 4242);
    EXPECT_EQ(parsed.startTicks, 99u);
    EXPECT_EQ(parsed.boot, "boot-id");
    EXPECT_EQ(parsed.host, "host\nname");
    EXPECT_FALSE(
        ParseOwner("kestrine-recovery-owner 1\npid=0\nstart=1\nboot=61\nhost=\nfile=\n", parsed));
    EXPECT_FALSE(
        ParseOwner("kestrine-recovery-owner 1\npid=1\nstart=1\nboot=61\nhost=\nfile=2e\n", parsed));
    EXPECT_FALSE(ParseOwner(FormatRecord(r), parsed));
}

TEST(RecoveryOwner, AliveDeadReusedIdOtherBootOtherHost) {
    const ProcessIdentity self = Self();
    EXPECT_EQ(CheckOwner(self, self), Owner::Running);

    // A child that runs: alive; once it ended: gone.
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        std::_Exit(0);
    }
    ASSERT_GT(child, 0);
    ProcessIdentity other = self;
    other.pid = int(child);
    ASSERT_TRUE(ProcessStartTicks(child, other.startTicks));
    EXPECT_EQ(CheckOwner(other, self), Owner::Running);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(CheckOwner(other, self), Owner::Gone);

    // The id of a running process, but a different start: the id was reused.
    ProcessIdentity reused = self;
    reused.startTicks = self.startTicks + 1;
    EXPECT_EQ(CheckOwner(reused, self), Owner::Gone);
    reused.pid = 1;  // init runs, but started at another moment
    EXPECT_EQ(CheckOwner(reused, self), Owner::Gone);

    // Everything matches, but the machine was started again since.
    ProcessIdentity earlierBoot = self;
    earlierBoot.boot = "00000000-0000-0000-0000-000000000000";
    EXPECT_EQ(CheckOwner(earlierBoot, self), Owner::Gone);

    ProcessIdentity elsewhere = other;  // even a dead process: on another host, cannot tell
    elsewhere.host = self.host + "-other";
    EXPECT_EQ(CheckOwner(elsewhere, self), Owner::OtherHost);
}

TEST(RecoveryOwner, ProcessStartTicksReadsPastAHostileCommandName) {
    // The command's name may hold spaces and parentheses; the fields after the last ')' count.
    SystemCallsGuard guard;
    TempDir dir;
    const std::string fake = dir.File("stat");
    WriteText(fake, "77 (a) b ) (c) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 123456 9\n");
    static std::string target;  // the fake /proc file, for a lambda without captures
    target = fake;
    platform::Sys().open = [](const char* path, int flags, mode_t mode) {
        return std::string(path) == "/proc/77/stat" ? ::open(target.c_str(), flags, mode)
                                                    : ::open(path, flags, mode);
    };
    uint64_t ticks = 0;
    ASSERT_TRUE(ProcessStartTicks(77, ticks));
    EXPECT_EQ(ticks, 123456u);
    WriteText(fake, "77 (a) S 1 2\n");
    EXPECT_FALSE(ProcessStartTicks(77, ticks));
    // An editor that ended and waits for its parent to reap it has not survived.
    WriteText(fake, "77 (a) Z 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 123456 9\n");
    EXPECT_FALSE(ProcessStartTicks(77, ticks));
}

// ---- the store ---------------------------------------------------------------------------------

struct StoreFixture : ::testing::Test {
    TempDir dir;
    ProcessIdentity self = Self();
    std::string Root() { return dir.File("state/kestrine/recovery"); }
    // A store as an editor that has ended left it: same host and boot, an id no process has.
    ProcessIdentity Dead() {
        ProcessIdentity dead = self;
        dead.startTicks = self.startTicks + 12345;  // this id, another start: ended
        return dead;
    }
    std::unique_ptr<Project> Drawing(int wires) {
        auto p = NewProject(1);
        for (int i = 0; i < wires; ++i)
            Append(*p, Wire(uint32_t(i + 1), 1, 0, i, 10, i));
        return p;
    }
    // The files under folder, as relative paths, sorted.
    static std::vector<std::string> Entries(const std::string& folder) {
        const ProgramResult r = RunCommand("cd '" + folder + "' && find . -type f | sort");
        std::vector<std::string> out;
        for (size_t start = 0; start < r.out.size();) {
            const size_t end = r.out.find('\n', start);
            out.push_back(r.out.substr(start + 2, end - start - 2));
            start = end + 1;
        }
        return out;
    }
};

TEST_F(StoreFixture, TwoGenerationsWrittenInTurnAndDeletedOnClean) {
    Store store(Root(), self);
    std::u16string error;
    ASSERT_TRUE(store.Write(*Drawing(1), u"/x/a.kschm", 100, error)) << Narrow(error);
    struct stat info;
    ASSERT_EQ(::stat(Root().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the copies are the user's alone";
    const std::string session = store.sessionDirectory();
    EXPECT_EQ(Entries(session), (std::vector<std::string>{"1.kschm", "1.rec", "owner"}));
    ASSERT_TRUE(store.Write(*Drawing(2), u"/x/a.kschm", 101, error));
    ASSERT_TRUE(store.Write(*Drawing(3), u"/x/a.kschm", 102, error));
    EXPECT_EQ(Entries(session),
              (std::vector<std::string>{"1.kschm", "1.rec", "2.kschm", "2.rec", "owner"}));
    // Generation 1 holds the newest (third) copy, generation 2 the one before.
    Project read;
    char16_t m[512];
    ASSERT_TRUE(ReadProjectFile(Wide(session + "/1.kschm").c_str(), read, m, 512));
    EXPECT_EQ(read.objectCount, 3u);
    ASSERT_TRUE(ReadProjectFile(Wide(session + "/2.kschm").c_str(), read, m, 512));
    EXPECT_EQ(read.objectCount, 2u);
    CopyRecord record;
    ASSERT_TRUE(ParseRecord(ReadText(session + "/1.rec"), record));
    EXPECT_EQ(record.sequence, 3u);
    EXPECT_EQ(record.writtenAt, 102);
    EXPECT_EQ(record.file, u"/x/a.kschm");

    // While this editor runs, another sees nothing to offer and touches nothing.
    ProcessIdentity second = self;
    second.pid = self.pid + 1;  // another editor's store; the owner check looks at the records
    Store other(Root(), second);
    std::vector<RefusedCopy> refused;
    EXPECT_TRUE(other.FindLeft(refused).empty());
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(Exists(session + "/1.kschm"));

    store.DeleteOwn();
    EXPECT_FALSE(Exists(session));
    // Written again after a clean end: the folder comes back.
    ASSERT_TRUE(store.Write(*Drawing(1), u"", 103, error));
    EXPECT_TRUE(Exists(session + "/1.kschm"));
}

TEST_F(StoreFixture, NoFolderNoCopy) {
    ::unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    ::setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(DefaultDirectory(), dir.path() + "/.local/state/kestrine/recovery");
    ::setenv("XDG_STATE_HOME", dir.File("st").c_str(), 1);
    EXPECT_EQ(DefaultDirectory(), dir.File("st") + "/kestrine/recovery");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(DefaultDirectory(), "");
    Store store(DefaultDirectory(), self);
    std::u16string error;
    EXPECT_FALSE(store.Write(*Drawing(1), u"", 1, error));
    EXPECT_FALSE(error.empty());
    ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(StoreFixture, EndedEditorsCopyOfferedNewestGenerationFirst) {
    Store dead(Root(), Dead());
    std::u16string error;
    ASSERT_TRUE(dead.Write(*Drawing(1), u"/nowhere/a.kschm", 100, error));
    ASSERT_TRUE(dead.Write(*Drawing(2), u"/nowhere/a.kschm", 200, error));
    Store store(Root(), self);
    std::vector<RefusedCopy> refused;
    std::vector<LeftCopy> left = store.FindLeft(refused);
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].record.writtenAt, 200);
    EXPECT_EQ(left[0].record.file, u"/nowhere/a.kschm");
    EXPECT_FALSE(left[0].savedLater);
    EXPECT_EQ(left[0].copyPath, dead.sessionDirectory() + "/2.kschm");

    // A copy cut short or half replaced no longer matches its record: the other generation,
    // older but whole, is offered instead, whatever the files' times say.
    const std::string newest = dead.sessionDirectory() + "/2.kschm";
    std::vector<uint8_t> bytes = ReadBytes(newest);
    bytes.resize(bytes.size() - 10);
    WriteBytes(newest, bytes);
    left = store.FindLeft(refused);
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].record.writtenAt, 100);

    store.Discard(left[0]);
    EXPECT_FALSE(Exists(dead.sessionDirectory()));
    EXPECT_TRUE(store.FindLeft(refused).empty());
}

// The disk is full when a copy's record is written: the write of every record fails.
void FailRecordWrites() {
    platform::Sys().write = [](int fd, const void* data, size_t size) -> ssize_t {
        static constexpr std::string_view kHeader = "kestrine-recovery 1\n";
        if (size >= kHeader.size() && std::memcmp(data, kHeader.data(), kHeader.size()) == 0) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
}

TEST_F(StoreFixture, NewestCopyOfferedWhenItsRecordCouldNotBeWritten) {
    // The newest copy went in place whole, its record did not: on the first round the record is
    // missing, on a later one the generation keeps the record of its previous copy.
    const struct {
        const char* name;
        int copies;  // written in turn; the record of the last one fails
    } cases[] = {{"no record yet", 2}, {"the record of an older copy", 3}};
    for (const auto& c : cases) {
        SystemCallsGuard guard;
        Store dead(Root(), Dead());
        std::u16string error;
        for (int i = 1; i <= c.copies; ++i) {
            if (i == c.copies) {
                FailRecordWrites();
            }
            EXPECT_EQ(dead.Write(*Drawing(i), u"/nowhere/d.kschm", 100 * i, error), i < c.copies)
                << c.name;
        }
        EXPECT_NE(error.find(u"No space left"), std::u16string::npos) << Narrow(error);
        platform::ResetSystemCalls();
        const std::string session = dead.sessionDirectory();
        const std::vector<std::string> files = Entries(session);

        Store store(Root(), self);
        std::vector<RefusedCopy> refused;
        std::vector<LeftCopy> left = store.FindLeft(refused);
        EXPECT_TRUE(refused.empty()) << c.name;
        ASSERT_EQ(left.size(), 1u) << c.name;
        Project read;
        char16_t m[512];
        ASSERT_TRUE(ReadProjectFile(Wide(left[0].copyPath).c_str(), read, m, 512));
        EXPECT_EQ(read.objectCount, uint32_t(c.copies)) << c.name << ": the newest copy";
        EXPECT_EQ(left[0].record.file, u"/nowhere/d.kschm");
        struct stat info;
        ASSERT_EQ(::stat(left[0].copyPath.c_str(), &info), 0);
        EXPECT_EQ(left[0].record.writtenAt, int64_t(info.st_mtime));
        // Until the question is answered, nothing of the ended editor's goes.
        EXPECT_EQ(store.FindLeft(refused).size(), 1u);
        EXPECT_EQ(Entries(session), files) << c.name;
        store.Discard(left[0]);
        EXPECT_FALSE(Exists(session));
    }
}

TEST_F(StoreFixture, RefusedCopyMovedAsideAndReportedNeverDeleted) {
    Store dead(Root(), Dead());
    std::u16string error;
    ASSERT_TRUE(dead.Write(*Drawing(1), u"/nowhere/b.kschm", 100, error));
    // A copy the reader refuses, with a record that vouches for it (a hostile or damaged file
    // that still matches): one trailing byte is enough.
    const std::string copy = dead.sessionDirectory() + "/1.kschm";
    std::vector<uint8_t> bytes = ReadBytes(copy);
    bytes.push_back(0);
    WriteBytes(copy, bytes);
    CopyRecord record;
    ASSERT_TRUE(ParseRecord(ReadText(dead.sessionDirectory() + "/1.rec"), record));
    ASSERT_TRUE(HashFile(copy, record.size, record.hash));
    WriteText(dead.sessionDirectory() + "/1.rec", FormatRecord(record));

    Store store(Root(), self);
    std::vector<RefusedCopy> refused;
    EXPECT_TRUE(store.FindLeft(refused).empty()) << "never opened";
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].message, kInvalidFileMessage);
    EXPECT_EQ(refused[0].file, u"/nowhere/b.kschm");
    EXPECT_EQ(ReadBytes(refused[0].movedTo), bytes) << "kept aside, byte for byte";
    EXPECT_EQ(refused[0].movedTo.rfind(Root() + "/refused/", 0), 0u);
    const std::u16string text = RefusedText(refused[0]);
    EXPECT_NE(text.find(u"/nowhere/b.kschm"), std::u16string::npos);
    EXPECT_NE(text.find(kInvalidFileMessage), std::u16string::npos);
    EXPECT_NE(text.find(Wide(refused[0].movedTo)), std::u16string::npos);
    // Reported once: the next start finds nothing more.
    refused.clear();
    EXPECT_TRUE(store.FindLeft(refused).empty());
    EXPECT_TRUE(refused.empty());
}

TEST_F(StoreFixture, SessionWithoutOwnerRecordKeptAsideWhenItHoldsCopies) {
    Store dead(Root(), Dead());
    std::u16string error;
    ASSERT_TRUE(dead.Write(*Drawing(1), u"", 100, error));
    WriteText(dead.sessionDirectory() + "/owner", "garbage");
    Store store(Root(), self);
    std::vector<RefusedCopy> refused;
    EXPECT_TRUE(store.FindLeft(refused).empty());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].message, u"The record of the editor that wrote it is missing or damaged.");
    EXPECT_TRUE(Exists(refused[0].movedTo));
}

TEST_F(StoreFixture, CopyWithoutItsRecordOfferedWhenTheReaderAcceptsIt) {
    // Stopped between its first copy and that copy's record: the copy stands on its own.
    Store dead(Root(), Dead());
    std::u16string error;
    ASSERT_TRUE(dead.Write(*Drawing(2), u"/nowhere/c.kschm", 100, error));
    ASSERT_EQ(::unlink((dead.sessionDirectory() + "/1.rec").c_str()), 0);
    Store store(Root(), self);
    std::vector<RefusedCopy> refused;
    std::vector<LeftCopy> left = store.FindLeft(refused);
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].record.file, u"/nowhere/c.kschm") << "from the owner's record";
    struct stat info;
    ASSERT_EQ(::stat(left[0].copyPath.c_str(), &info), 0);
    EXPECT_EQ(left[0].record.writtenAt, int64_t(info.st_mtime));
    // One the reader refuses is kept aside instead.
    std::vector<uint8_t> bytes = ReadBytes(left[0].copyPath);
    bytes.resize(bytes.size() - 1);
    WriteBytes(left[0].copyPath, bytes);
    EXPECT_TRUE(store.FindLeft(refused).empty());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].message, kInvalidFileMessage);
}

TEST_F(StoreFixture, FolderOfAnEditorStoppedBeforeItsOwnerRecordRemovedOnceOld) {
    // Killed between making its folder and writing the owner's record: a temporary file only.
    const std::string folder = Root() + "/s0123456789abcdef";
    ASSERT_EQ(RunCommand("mkdir -p '" + folder + "' && touch '" + folder + "/ksc1234.tmp'").code,
              0);
    Store store(Root(), self);
    std::vector<RefusedCopy> refused;
    EXPECT_TRUE(store.FindLeft(refused).empty());
    EXPECT_TRUE(Exists(folder)) << "as young as an editor making it now: left alone";
    ASSERT_EQ(RunCommand("touch -d '2 minutes ago' '" + folder + "'").code, 0);
    EXPECT_TRUE(store.FindLeft(refused).empty());
    EXPECT_TRUE(refused.empty());
    EXPECT_FALSE(Exists(folder));
}

// What lies under folder, with each file's size and each link's target: what a recovery run
// must leave as it was.
std::string Snapshot(const std::string& folder) {
    return RunCommand("cd '" + folder + "' && find . -printf '%p %y %s %l\\n' | sort").out;
}

// Things of the user's, made to look as much like the editor's as they can, all old enough
// for the clean-up of unfinished sessions: a folder whose name starts with s, one named like a
// session holding a temporary file and a file of the user's, and a link named like a session.
void PlantUsersFolders(const std::string& where, const std::string& linkTarget) {
    ASSERT_EQ(RunCommand("mkdir -p '" + where + "/songs/album' '" + where +
                         "/s0123456789abcdef' '" + linkTarget + "' && cd '" + where +
                         "' && echo la > songs/a.txt && echo la > songs/album/b.txt && "
                         "echo keep > s0123456789abcdef/ksc0001.tmp && echo mine > "
                         "s0123456789abcdef/notes.txt && echo x > '" +
                         linkTarget + "/ksc0002.tmp' && echo x > '" + linkTarget +
                         "/1.kschm' && ln -s '" + linkTarget +
                         "' s00000000000000aa && touch -h -d '2 minutes ago' songs "
                         "s0123456789abcdef s00000000000000aa")
                  .code,
              0);
}

TEST_F(StoreFixture, FoldersTheEditorDidNotMakeAreLeftAlone) {
    const std::string elsewhere = dir.File("elsewhere");
    ASSERT_NO_FATAL_FAILURE(PlantUsersFolders(Root(), elsewhere));
    // An ended editor's session with a file of the user's put into it.
    Store dead(Root(), Dead());
    std::u16string error;
    ASSERT_TRUE(dead.Write(*Drawing(1), u"", 100, error));
    WriteText(dead.sessionDirectory() + "/notes.txt", "mine");
    const std::string users = Snapshot(Root() + "/songs") + Snapshot(elsewhere);

    Store store(Root(), self);
    std::vector<RefusedCopy> refused;
    const std::vector<LeftCopy> left = store.FindLeft(refused);
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(left.size(), 1u) << "the ended editor's copy, nothing of the user's";
    EXPECT_EQ(left[0].session, dead.sessionDirectory());
    store.Discard(left[0]);
    EXPECT_EQ(Snapshot(Root() + "/songs") + Snapshot(elsewhere), users);
    EXPECT_EQ(ReadText(Root() + "/s0123456789abcdef/notes.txt"), "mine\n");
    EXPECT_EQ(Entries(dead.sessionDirectory()), std::vector<std::string>{"notes.txt"})
        << "the editor's own files went, the user's stayed";
    EXPECT_TRUE(store.FindLeft(refused).empty());
    EXPECT_EQ(Snapshot(Root() + "/songs") + Snapshot(elsewhere), users);
}

TEST_F(StoreFixture, RecoveryDirectoryThatIsALinkIsNotFollowed) {
    // The recovery directory is a link to a folder of the user's that holds folders named as
    // the editor names its own, a session's copies among them.
    const std::string users = dir.File("documents");
    ASSERT_NO_FATAL_FAILURE(PlantUsersFolders(users, dir.File("elsewhere")));
    Store dead(users, Dead());
    std::u16string error;
    ASSERT_TRUE(dead.Write(*Drawing(1), u"", 100, error));
    ASSERT_EQ(RunCommand("mkdir -p '" + dir.File("state/kestrine") + "' && ln -s '" + users +
                         "' '" + Root() + "'")
                  .code,
              0);
    const std::string before = Snapshot(users) + Snapshot(dir.File("elsewhere"));

    Store store(Root(), self);
    std::vector<RefusedCopy> refused;
    EXPECT_TRUE(store.FindLeft(refused).empty());
    EXPECT_TRUE(refused.empty());
    EXPECT_FALSE(store.Write(*Drawing(2), u"", 200, error));
    EXPECT_NE(error.find(u"symbolic link"), std::u16string::npos) << Narrow(error);
    store.DeleteOwn();
    EXPECT_EQ(Snapshot(users) + Snapshot(dir.File("elsewhere")), before);
}

TEST_F(StoreFixture, QuestionNamesEachCrashedEditorAndALaterSave) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::string file = dir.File("saved-later.kschm");
    char16_t m[512];
    ASSERT_TRUE(SaveProjectAtomically(Wide(file).c_str(), *Drawing(1), m, 512));
    Store a(Root(), Dead());
    ProcessIdentity otherDead = Dead();
    otherDead.startTicks += 1;
    Store b(Root(), otherDead);
    std::u16string error;
    ASSERT_TRUE(a.Write(*Drawing(1), u"", 1765670400, error));  // 2025-12-14 00:00:00
    ASSERT_TRUE(b.Write(*Drawing(2), Wide(file), 1765670460, error));
    std::vector<RefusedCopy> refused;
    const std::vector<LeftCopy> left = Store(Root(), self).FindLeft(refused);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].savedLater) << "the file is newer than 2025";
    struct stat info;
    ::stat(file.c_str(), &info);
    EXPECT_EQ(QuestionText(left),
              u"Kestrine did not close normally. Unsaved work of " + Wide(file) +
                  u" from 2025-12-14 00:01:00 can be restored. The file was saved at " +
                  LocalTime(info.st_mtime) +
                  u", later than this copy was written.\n\nOther editors that did not close "
                  u"normally left unsaved work too. Restore opens the one above; the others are "
                  u"offered again at the next start:\nUntitled project from 2025-12-14 00:00:00");
}

}  // namespace
}  // namespace kes::recovery
