// Recovery copies as the frame keeps them: written after changes, deleted at every clean end,
// offered at start-up through the dialogs port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/commands.h"
#include "app/fake_frame_window.h"
#include "app/frame.h"
#include "document/atomic_save.h"
#include "document/project_file.h"
#include "recovery/recovery.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"

namespace kes {
namespace {

using namespace kes::test;

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// One editor: a frame on a fake window with scripted dialogs and its recovery store.
struct Editor {
    FakeFrameWindow window;
    ScriptedDialogs dialogs;
    recovery::Store store;
    std::unique_ptr<Frame> frame = std::make_unique<Frame>(window, dialogs);
    Editor(const std::string& root, const recovery::ProcessIdentity& owner, int interval = 60)
        : store(root, owner) {
        frame->UseRecovery(&store, interval);
    }
    ~Editor() {
        while (!window.windows.empty())
            window.DestroyPageWindow(window.windows.back().get());
    }
    FrameState& s() { return frame->state(); }
    // An edit of the drawing as the canvas reports it.
    void Draw(int32_t y) {
        Append(s().project, Wire(s().project.nextObjectId, s().project.pages[0].id, 0, y, 8, y));
        frame->ProjectChanged();
    }
    bool HasCopy() { return Exists(store.sessionDirectory() + "/1.kschm"); }
};

struct FrameRecovery : ::testing::Test {
    TempDir dir;
    recovery::ProcessIdentity self;
    void SetUp() override { ASSERT_TRUE(recovery::CurrentProcess(self)); }
    std::string Root() { return dir.File("recovery"); }
    recovery::ProcessIdentity Dead(uint64_t n = 1) {
        recovery::ProcessIdentity dead = self;
        dead.startTicks += 1000 + n;  // this id with another start: an editor that ended
        return dead;
    }
    // An editor that drew `wires` wires into a project of file (empty: untitled), wrote its
    // copy and then ended without closing.
    void Crash(const std::u16string& file, int wires, uint64_t n = 1) {
        Editor crashed(Root(), Dead(n), 1);
        crashed.frame->Start();
        if (!file.empty()) {
            char16_t m[512];
            ASSERT_TRUE(SaveProjectAtomically(file.c_str(), crashed.s().project, m, 512));
            crashed.frame->OpenProjectFile(file, false);
        }
        for (int i = 0; i < wires; ++i)
            crashed.Draw(i);
        crashed.frame->RecoveryTick(0);
        ASSERT_TRUE(crashed.frame->RecoveryTick(1));
        crashed.frame->UseRecovery(nullptr, 0);  // it dies here: nothing is cleaned up
    }
};

TEST_F(FrameRecovery, CopiesFollowChangesNotTheModifiedFlag) {
    Editor e(Root(), self, 60);
    e.frame->Start();
    ASSERT_TRUE(e.s().modified);
    // The new project of the start holds nothing of the user's: no copy, however long.
    for (double t : {0.0, 60.0, 600.0})
        EXPECT_FALSE(e.frame->RecoveryTick(t));
    EXPECT_FALSE(Exists(e.store.sessionDirectory()));

    e.Draw(1);
    EXPECT_FALSE(e.frame->RecoveryTick(1000));
    EXPECT_FALSE(e.frame->RecoveryTick(1059));
    auto before = std::make_unique<Project>();
    std::memcpy(before.get(), &e.s().project, sizeof(Project));
    EXPECT_TRUE(e.frame->RecoveryTick(1060));
    EXPECT_TRUE(e.HasCopy());
    EXPECT_TRUE(e.s().modified) << "a copy is no save";
    EXPECT_TRUE(SameBytes(*before, e.s().project));
    EXPECT_EQ(e.window.title.rfind(u"Untitled project *", 0), 0u);
    EXPECT_FALSE(e.frame->RecoveryTick(2000)) << "nothing new since";
    e.frame->OnCommand(cmd::kNewPage);  // a new page is a change too
    EXPECT_FALSE(e.frame->RecoveryTick(2001));
    EXPECT_TRUE(e.frame->RecoveryTick(2061));
}

TEST_F(FrameRecovery, OffAtZero) {
    Editor e(Root(), self, 0);
    e.frame->Start();
    e.Draw(1);
    for (double t : {0.0, 1.0, 1e6})
        EXPECT_FALSE(e.frame->RecoveryTick(t));
    EXPECT_FALSE(Exists(Root()));
}

TEST_F(FrameRecovery, CleanEndsDeleteTheCopies) {
    // Save; Close Project with each answer; New Project; Open Project; the exit.
    const std::u16string saved = Wide(dir.File("saved.kschm"));
    const struct {
        const char* name;
        std::function<void(Editor&)> end;
    } ends[] = {
        {"save",
         [&](Editor& e) {
             e.dialogs.saveChoices = {{FileChoice::Chosen, saved}};
             e.frame->OnCommand(cmd::kSave);
             EXPECT_FALSE(e.s().modified);
         }},
        {"close, No",
         [](Editor& e) {
             e.dialogs.answers = {MessageAnswer::No};
             e.frame->OnCommand(cmd::kCloseProject);
         }},
        {"close, Yes",
         [&](Editor& e) {
             e.dialogs.answers = {MessageAnswer::Yes};
             e.dialogs.saveChoices = {{FileChoice::Chosen, saved}};
             e.frame->OnCommand(cmd::kCloseProject);
         }},
        {"new project, No",
         [](Editor& e) {
             e.dialogs.answers = {MessageAnswer::No};
             e.frame->OnCommand(cmd::kNewProject);
         }},
        {"exit, No",
         [](Editor& e) {
             e.dialogs.answers = {MessageAnswer::No};
             EXPECT_TRUE(e.frame->OnCloseRequest());
             e.frame->OnDestroy();
         }},
    };
    for (const auto& end : ends) {
        Editor e(Root(), self, 1);
        e.frame->Start();
        e.Draw(1);
        e.frame->RecoveryTick(0);
        ASSERT_TRUE(e.frame->RecoveryTick(1)) << end.name;
        ASSERT_TRUE(e.HasCopy());
        end.end(e);
        EXPECT_FALSE(Exists(e.store.sessionDirectory())) << end.name;
    }
    // A cancelled close keeps them: the work is still unsaved.
    Editor e(Root(), self, 1);
    e.frame->Start();
    e.Draw(1);
    e.frame->RecoveryTick(0);
    ASSERT_TRUE(e.frame->RecoveryTick(1));
    e.dialogs.answers = {MessageAnswer::Cancel};
    e.frame->OnCommand(cmd::kCloseProject);
    EXPECT_TRUE(e.HasCopy());
}

TEST_F(FrameRecovery, RestoreOpensTheCopyAsTheOriginalFileModified) {
    const std::u16string file = Wide(dir.File("work.kschm"));
    ASSERT_NO_FATAL_FAILURE(Crash(file, 3));
    const std::vector<uint8_t> onDisk = ReadBytes(dir.File("work.kschm"));

    Editor e(Root(), self, 60);
    e.dialogs.answers = {MessageAnswer::Restore};
    e.frame->Start();
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    const AskedMessage& q = e.dialogs.messages[0];
    EXPECT_EQ(
        q.text.rfind(u"Kestrine did not close normally. Unsaved work of " + file + u" from ", 0),
        0u)
        << Narrow(q.text);
    EXPECT_NE(q.text.find(u" can be restored."), std::u16string::npos);
    EXPECT_EQ(q.caption, u"Kestrine");
    EXPECT_EQ(q.buttons, MessageButtons::RestoreDiscardNotNow);
    EXPECT_EQ(q.defaultAnswer, MessageAnswer::Restore);

    EXPECT_EQ(e.s().project.objectCount, 3u);
    EXPECT_TRUE(e.s().modified);
    EXPECT_TRUE(e.frame->Recovered());
    EXPECT_EQ(e.window.title,
              file + u" (recovered) * - Kestrine - (kestrine is in the development stage)");
    EXPECT_EQ(ReadBytes(dir.File("work.kschm")), onDisk) << "nothing written yet";
    // The restored work is held in this editor's own copy; the old one is gone.
    EXPECT_TRUE(e.HasCopy());
    std::vector<recovery::RefusedCopy> refused;
    EXPECT_TRUE(recovery::Store(Root(), self).FindLeft(refused).empty());

    // Save writes the original file, with no dialog, and ends the recovery.
    e.frame->OnCommand(cmd::kSave);
    EXPECT_TRUE(e.dialogs.saveDialogInitial.empty());
    Project read;
    char16_t m[512];
    ASSERT_TRUE(ReadProjectFile(file.c_str(), read, m, 512));
    EXPECT_EQ(read.objectCount, 3u);
    EXPECT_EQ(e.window.title, file + u" - Kestrine - (kestrine is in the development stage)");
    EXPECT_FALSE(Exists(e.store.sessionDirectory()));
}

TEST_F(FrameRecovery, DiscardDeletesNotNowKeeps) {
    ASSERT_NO_FATAL_FAILURE(Crash(u"", 2));
    {
        Editor e(Root(), self);
        e.dialogs.answers = {MessageAnswer::NotNow};
        e.frame->Start();
        ASSERT_EQ(e.dialogs.messages.size(), 1u);
        EXPECT_NE(e.dialogs.messages[0].text.find(u"Untitled project from "), std::u16string::npos);
        EXPECT_EQ(e.s().project.objectCount, 0u) << "the new project of the start";
        EXPECT_FALSE(e.frame->Recovered());
        e.frame->OnDestroy();
    }
    {
        Editor e(Root(), self);  // asked again; an unanswered question counts as Not Now
        e.frame->Start();
        EXPECT_EQ(e.dialogs.messages.size(), 1u);
    }
    {
        Editor e(Root(), self);
        e.dialogs.answers = {MessageAnswer::Discard};
        e.frame->Start();
        EXPECT_EQ(e.dialogs.messages.size(), 1u);
        EXPECT_EQ(e.s().project.objectCount, 0u);
    }
    Editor e(Root(), self);
    e.frame->Start();
    EXPECT_TRUE(e.dialogs.messages.empty()) << "discarded";
}

TEST_F(FrameRecovery, DiscardAndRestoreEndOnlyTheWorkTheQuestionNames) {
    // Two editors ended with work left; the question names the newer and promises the other
    // for the next start, whichever way it is answered.
    for (const MessageAnswer answer : {MessageAnswer::Discard, MessageAnswer::Restore}) {
        const std::u16string older = Wide(dir.File("older.kschm"));
        const std::u16string newer = Wide(dir.File("newer.kschm"));
        ASSERT_NO_FATAL_FAILURE(Crash(older, 2, 1));
        ASSERT_NO_FATAL_FAILURE(Crash(newer, 3, 2));
        // Written a minute apart, as the records tell.
        std::vector<recovery::RefusedCopy> none;
        for (const recovery::LeftCopy& copy : recovery::Store(Root(), Dead(9)).FindLeft(none)) {
            if (copy.record.file == older) {
                recovery::CopyRecord r = copy.record;
                r.writtenAt -= 60;
                WriteText(copy.copyPath.substr(0, copy.copyPath.size() - 5) + "rec",
                          recovery::FormatRecord(r));
            }
        }
        {
            Editor e(Root(), self);
            e.dialogs.answers = {answer};
            e.frame->Start();
            ASSERT_EQ(e.dialogs.messages.size(), 1u);
            e.frame->OnDestroy();
        }
        Editor e(Root(), self);
        e.dialogs.answers = {MessageAnswer::NotNow};
        e.frame->Start();
        ASSERT_EQ(e.dialogs.messages.size(), 1u) << "the other editor's work is offered again";
        EXPECT_NE(e.dialogs.messages[0].text.find(u"Unsaved work of " + older + u" from "),
                  std::u16string::npos)
            << Narrow(e.dialogs.messages[0].text);
        EXPECT_EQ(e.dialogs.messages[0].text.find(newer), std::u16string::npos);
        e.frame->OnDestroy();
        std::vector<recovery::RefusedCopy> refused;
        for (const recovery::LeftCopy& copy : recovery::Store(Root(), self).FindLeft(refused))
            recovery::Store(Root(), self).Discard(copy);
    }
}

TEST_F(FrameRecovery, CopyOfTheFileGivenToTheProgramAskedFirst) {
    const std::u16string file = Wide(dir.File("given.kschm"));
    ASSERT_NO_FATAL_FAILURE(Crash(file, 2));
    {
        // Restore: the copy is that file's newer state; the file is not opened over it.
        Editor e(Root(), self);
        e.dialogs.answers = {MessageAnswer::Restore};
        e.frame->Start(file);
        EXPECT_EQ(e.dialogs.messages.size(), 1u);
        EXPECT_EQ(e.s().project.objectCount, 2u);
        EXPECT_TRUE(e.frame->Recovered());
        e.dialogs.answers = {MessageAnswer::No};
        e.frame->OnCloseRequest();
        e.frame->OnDestroy();
    }
    ASSERT_NO_FATAL_FAILURE(Crash(file, 3, 2));
    {
        // Not Now: the question came first, then the file opens as it is on disk.
        Editor e(Root(), self);
        e.dialogs.onMessage = [&](const AskedMessage&) {
            EXPECT_TRUE(e.window.windows.size() == 1 && e.s().project.objectCount == 0)
                << "asked before the file was opened";
        };
        e.dialogs.answers = {MessageAnswer::NotNow};
        e.frame->Start(file);
        EXPECT_EQ(e.s().project.objectCount, 0u);
        EXPECT_EQ(std::u16string(e.s().projectPath), file);
        EXPECT_FALSE(e.s().modified);
    }
}

TEST_F(FrameRecovery, RestoredWorkStaysOpenInPlaceOfAnotherFileGivenToTheProgram) {
    // The file given is another project than the restored work's (another file, or the work
    // was untitled): it is not opened over the unsaved work, and the status line says so. A No
    // to a save question would have thrown the work away: none comes.
    const std::u16string given = Wide(dir.File("other.kschm"));
    char16_t m[512];
    ASSERT_TRUE(SaveProjectAtomically(given.c_str(), *NewProject(1), m, 512));
    for (const std::u16string& crashed : {Wide(dir.File("work.kschm")), std::u16string()}) {
        ASSERT_NO_FATAL_FAILURE(Crash(crashed, 3));
        Editor e(Root(), self);
        e.dialogs.answers = {MessageAnswer::Restore, MessageAnswer::No};
        e.frame->Start(given);
        EXPECT_EQ(e.dialogs.messages.size(), 1u) << "the recovery question only";
        EXPECT_EQ(e.s().project.objectCount, 3u);
        EXPECT_TRUE(e.frame->Recovered());
        EXPECT_EQ(std::u16string(e.s().projectPath), crashed);
        EXPECT_EQ(e.window.status.rfind(given + u" was not opened: the restored work is open in "
                                                u"its place | ",
                                        0),
                  0u)
            << Narrow(e.window.status);
        e.dialogs.answers = {MessageAnswer::No};
        e.frame->OnCloseRequest();
        e.frame->OnDestroy();
    }
}

// What a full disk still takes, in bytes.
size_t roomLeft = 0;

TEST_F(FrameRecovery, CopiesThatCannotBeWrittenAreToldOnceAndShownWhileTheyFail) {
    // The state folder's failures, made through the system-call seam (the tests run as root,
    // whom no permission stops).
    const struct {
        const char* name;
        void (*fail)();
        std::u16string reason;
    } cases[] = {
        {"unwritable folder",
         [] {
             platform::Sys().open = [](const char* path, int flags, mode_t mode) {
                 if ((flags & O_CREAT) != 0 && std::strstr(path, "/recovery/") != nullptr) {
                     errno = EACCES;
                     return -1;
                 }
                 return ::open(path, flags, mode);
             };
         },
         u"Cannot write in the folder for recovery copies (system error 13: Permission denied)."},
        {"full disk",
         [] {
             platform::Sys().write = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         u"(system error 28: No space left on device)."},
        {"a project larger than the room left",
         [] {
             roomLeft = 1000;  // the owner's record fits, the copy does not
             platform::Sys().write = [](int fd, const void* data, size_t size) -> ssize_t {
                 if (roomLeft == 0) {
                     errno = ENOSPC;
                     return -1;
                 }
                 size = std::min(size, roomLeft);
                 roomLeft -= size;
                 return ::write(fd, data, size);
             };
         },
         u"Cannot write and flush project data (system error 28: No space left on device)."},
    };
    const std::u16string told = u"Unsaved work is not being protected: ";
    const std::u16string shown = u"Unsaved work is not protected: ";
    for (const auto& c : cases) {
        SystemCallsGuard guard;
        Editor e(Root(), self, 1);
        e.frame->Start();
        for (int i = 0; i < 100; ++i)
            e.Draw(i);
        c.fail();
        e.frame->RecoveryTick(0);
        EXPECT_FALSE(e.frame->RecoveryTick(1)) << c.name;
        ASSERT_EQ(e.dialogs.messages.size(), 1u) << c.name;
        const AskedMessage& m = e.dialogs.messages[0];
        EXPECT_EQ(m.text.rfind(told, 0), 0u) << Narrow(m.text);
        EXPECT_NE(m.text.find(c.reason), std::u16string::npos) << Narrow(m.text);
        EXPECT_EQ(m.icon, MessageIcon::Error);
        EXPECT_EQ(e.window.status.rfind(shown, 0), 0u) << Narrow(e.window.status);
        EXPECT_NE(e.window.status.find(c.reason), std::u16string::npos);
        // Failing again, and after other commands: not told again, still shown.
        EXPECT_FALSE(e.frame->RecoveryTick(2));
        e.frame->OnCommand(cmd::kNewPage);
        EXPECT_EQ(e.dialogs.messages.size(), 1u) << c.name;
        EXPECT_EQ(e.window.status.rfind(shown, 0), 0u) << c.name;
        // Once a copy is written, the status line no longer says so.
        platform::ResetSystemCalls();
        EXPECT_TRUE(e.frame->RecoveryTick(3)) << c.name;
        EXPECT_EQ(e.window.status.find(shown), std::u16string::npos) << Narrow(e.window.status);
        e.Draw(200);
        c.fail();
        e.frame->RecoveryTick(4);
        EXPECT_FALSE(e.frame->RecoveryTick(5));
        EXPECT_EQ(e.dialogs.messages.size(), 1u) << "told once in a run";
        EXPECT_EQ(e.window.status.rfind(shown, 0), 0u) << c.name;
        platform::ResetSystemCalls();
    }
}

TEST_F(FrameRecovery, RefusedCopyReportedAndNeverOpened) {
    ASSERT_NO_FATAL_FAILURE(Crash(u"", 2));
    // The copy is damaged after its record was written (a disk that lied, a hostile file).
    std::vector<recovery::RefusedCopy> none;
    const std::vector<recovery::LeftCopy> left = recovery::Store(Root(), Dead(9)).FindLeft(none);
    ASSERT_EQ(left.size(), 1u);
    std::vector<uint8_t> bytes = ReadBytes(left[0].copyPath);
    bytes[6] = 9;  // an unknown version
    WriteBytes(left[0].copyPath, bytes);
    const std::string record =
        left[0].session + "/" + left[0].copyPath.substr(left[0].copyPath.size() - 7, 1) + ".rec";
    recovery::CopyRecord r = left[0].record;
    ASSERT_TRUE(recovery::HashFile(left[0].copyPath, r.size, r.hash));
    WriteText(record, recovery::FormatRecord(r));

    Editor e(Root(), self);
    e.dialogs.answers = {MessageAnswer::Restore};
    e.frame->Start();
    ASSERT_EQ(e.dialogs.messages.size(), 1u) << "a report, no question";
    EXPECT_EQ(e.dialogs.messages[0].buttons, MessageButtons::Ok);
    EXPECT_NE(e.dialogs.messages[0].text.find(kInvalidFileMessage), std::u16string::npos);
    EXPECT_EQ(e.s().project.objectCount, 0u);
    EXPECT_TRUE(Exists(Root() + "/refused"));
}

}  // namespace
}  // namespace kes
