/*
 * Drives the Frame through FakeFrameWindow and ScriptedDialogs. Each test calls Start or
 * ConnectPartsDatabase, sends command ids through OnCommand, then reads back what the fake window
 * recorded (title, status text, menu states, page windows) and which messages and dialogs the
 * scripted dialogs were asked for. Answers to questions, file choices and typed names are queued
 * in ScriptedDialogs before the command that asks for them. The parts database is found through
 * the KESTRINE_ISQL_HOME environment variable, which the tests set and later unset. The last tests
 * call the command-line parser and the canvas status and menu helpers with no frame at all.
 */
#include "app/frame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/fake_frame_window.h"
#include "document/atomic_save.h"
#include "document/history.h"
#include "document/part_link.h"
#include "document/project_file.h"
#include "support/scripted_dialogs.h"

namespace kes {
namespace {

using namespace kes::test;

// Every main-window title ends with this text, after the project's path or its untitled name.
constexpr char16_t kTitleTail[] = u" - Kestrine - (kestrine is in the development stage)";

struct FrameFixture : ::testing::Test {
    FakeFrameWindow window;
    ScriptedDialogs dialogs;
    std::unique_ptr<Frame> frame = std::make_unique<Frame>(window, dialogs);
    TempDir dir;
    // Returns the frame's state by reference, so tests can also change it, such as clearing
    // `modified` before a check.
    FrameState& s() { return frame->state(); }
    void TearDown() override {
        // Page windows go before the frame, as in the program.
        while (!window.windows.empty())
            window.DestroyPageWindow(window.windows.back().get());
    }
    std::u16string Path(const char* name) { return Wide(dir.File(name)); }
    // Writes a new project of `pages` pages straight to disk. The frame has nothing to do with it
    // until it opens the file.
    void SaveCopy(const char* name, uint32_t pages) {
        char16_t m[512];
        ASSERT_TRUE(SaveProjectAtomically(Path(name).c_str(), *NewProject(pages), m, 512));
    }
};

TEST_F(FrameFixture, StartUpWithAndWithoutPartsDatabase) {
    // A server that does not answer is no reason not to start, as a missing home is not.
    ::mkdir(dir.File("server-home").c_str(), 0755);
    // A server configuration whose connection is refused, with a short timeout. The expected
    // reason is the adapter's "Connection refused".
    WriteText(dir.File("server-home/server.conf"), "host=127.0.0.1 port=1 connect_timeout=2\n");
    // The reason follows the words of the status text: the engine's, or the adapter's.
    ::mkdir(dir.File("no-database").c_str(), 0755);
    // Three homes, each with its own reason after the fixed prefix: a path that does not exist, a
    // server that refuses the connection, and a folder without the database file.
    const std::pair<const char*, std::u16string> homes[] = {
        {"missing", u"Could not start iSQL: " + Path("missing") + u" does not exist"},
        {"server-home", u"cannot connect to the database server: Connection refused"},
        {"no-database", u"the home " + Path("no-database") +
                            u" holds no parts database (default.sqlite3); create one with "
                            u"schemaforge " +
                            Path("no-database")},
    };
    for (const auto& [home, reason] : homes) {
        ::setenv("KESTRINE_ISQL_HOME", dir.File(home).c_str(), 1);
        EXPECT_EQ(frame->ConnectPartsDatabase(), u"Ready - Parts database unavailable: " + reason)
            << home;
        EXPECT_FALSE(s().partsDbConnected);
    }
    struct stat info;
    // The failed connection to the folder without a database did not create the database file.
    EXPECT_NE(::stat(dir.File("no-database/default.sqlite3").c_str(), &info), 0)
        << "only schemaforge makes a database";
    ::setenv("KESTRINE_ISQL_HOME", std::string(300, 'a').c_str(), 1);
    // A home of 300 characters is refused before any connection attempt, and the reason names the
    // variable.
    EXPECT_EQ(frame->ConnectPartsDatabase(),
              u"Ready - Parts database unavailable: KESTRINE_ISQL_HOME is too long for a home "
              u"directory");
    // Start goes on without the database: one untitled page, marked modified, with the status line
    // ending in the unavailable notice.
    frame->Start();
    EXPECT_TRUE(s().projectOpen);
    EXPECT_TRUE(s().modified);
    ASSERT_EQ(window.windows.size(), 1u);
    EXPECT_EQ(window.titles[window.active], u"Schematic Page 1");
    EXPECT_EQ(window.title, std::u16string(u"Untitled project *") + kTitleTail);
    EXPECT_EQ(window.status,
              u"Schematic Page 1 | 1 pages | Modified | Select | Grid (0, 0) | 100% "
              u"| 0 selected | Parts database unavailable");
    EXPECT_TRUE(window.enabled[cmd::kSave]);
    EXPECT_TRUE(window.checked[cmd::kSelectTool]);
    EXPECT_TRUE(window.checked[cmd::kShowGrid]);
    EXPECT_FALSE(window.enabled[cmd::kUndo]);

    // A second frame with its own window and dialogs, so nothing from the first frame's failed
    // connection carries over.
    FakeFrameWindow other;
    ScriptedDialogs otherDialogs;
    Frame connected(other, otherDialogs);
    WriteText(dir.File("default.sqlite3"), "");  // an empty database, as schemaforge begins one
    ::setenv("KESTRINE_ISQL_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(connected.ConnectPartsDatabase(), u"Ready - Parts database connected");
    connected.RefreshFrameUi();
    EXPECT_TRUE(other.status.ends_with(u"| Parts database connected"));
    // OnDestroy closes the database connection.
    connected.OnDestroy();
    EXPECT_FALSE(connected.state().partsDbConnected) << "closed at the end";
    ::unsetenv("KESTRINE_ISQL_HOME");
}

// Print Page to PDF never writes over the open project's file or the connected parts database's
// files; choosing one of them is refused with the reason, and the file stays as it was.
TEST_F(FrameFixture, PdfNeverReplacesTheProjectOrThePartsDatabase) {
    WriteText(dir.File("default.sqlite3"), "");  // an empty database, as schemaforge begins one
    ::setenv("KESTRINE_ISQL_HOME", dir.path().c_str(), 1);
    ASSERT_EQ(frame->ConnectPartsDatabase(), u"Ready - Parts database connected");
    ::unsetenv("KESTRINE_ISQL_HOME");
    frame->Start();
    // Saving gives the project a file path, which makes that file one of those the PDF must not
    // replace.
    dialogs.saveChoices = {ChooseFile(dir.File("p.kschm"))};
    ASSERT_TRUE(frame->SaveProjectCommand(false));
    const std::vector<uint8_t> project = ReadBytes(dir.File("p.kschm"));
    const std::vector<uint8_t> database = ReadBytes(dir.File("default.sqlite3"));
    // The folder listing is kept to show that no file, not even a journal, is created by the
    // refused prints.
    const std::vector<std::string> names = dir.Names();

    auto& page = static_cast<FakePageWindow&>(*window.active);
    for (const char* name : {"p.kschm", "default.sqlite3", "default.sqlite3-journal"}) {
        page.errors.clear();
        // Each Print to PDF takes the next queued file choice from the page window. Its refusal
        // goes to the page's error list, not to the dialogs.
        page.pdfFiles.push_back({PdfFileChoice::Chosen, Path(name)});
        frame->OnCommand(cmd::kPrintPdf);
        ASSERT_EQ(page.errors.size(), 1u) << name;
        EXPECT_TRUE(page.errors[0].starts_with(u"Cannot write " + Path(name) + u": it is"))
            << Narrow(page.errors[0]);
    }
    EXPECT_EQ(ReadBytes(dir.File("p.kschm")), project);
    EXPECT_EQ(ReadBytes(dir.File("default.sqlite3")), database);
    EXPECT_EQ(dir.Names(), names);
    frame->OnDestroy();
}

TEST_F(FrameFixture, SaveQuestion) {
    frame->Start();
    // Cancel: nothing happens.
    dialogs.answers = {MessageAnswer::Cancel};
    frame->OnCommand(cmd::kCloseProject);
    EXPECT_TRUE(s().projectOpen);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, u"Save changes to the current project?");
    EXPECT_EQ(dialogs.messages[0].caption, u"Kestrine");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::YesNoCancel);

    // Yes on an untitled project: the Save dialog; cancelling it keeps the project.
    dialogs.answers = {MessageAnswer::Yes};
    frame->OnCommand(cmd::kCloseProject);
    EXPECT_TRUE(s().projectOpen);
    // The Save dialog opens with an empty initial path because the untitled project has none.
    ASSERT_EQ(dialogs.saveDialogInitial.size(), 1u);
    EXPECT_EQ(dialogs.saveDialogInitial[0], u"");

    // Yes with a failing save keeps the project and shows the save's message.
    dialogs.answers = {MessageAnswer::Yes};
    // A path inside a folder that does not exist makes the save fail after the dialog.
    dialogs.saveChoices = {{FileChoice::Chosen, Path("no/such/dir.kschm")}};
    frame->OnCommand(cmd::kCloseProject);
    EXPECT_TRUE(s().projectOpen);
    EXPECT_EQ(dialogs.messages.back().caption, u"Save Project");
    EXPECT_EQ(dialogs.messages.back().icon, MessageIcon::Error);
    EXPECT_TRUE(window.title.starts_with(u"Untitled project *")) << "the marker stays";

    // No: closed without saving.
    dialogs.answers = {MessageAnswer::No};
    frame->OnCommand(cmd::kCloseProject);
    EXPECT_FALSE(s().projectOpen);
    EXPECT_TRUE(window.windows.empty());
    EXPECT_EQ(window.title, std::u16string(u"No project") + kTitleTail);
    // With no project, the status line keeps its page and database fields but leaves the canvas
    // field empty.
    EXPECT_EQ(window.status,
              u"No active page | 0 pages | No project |  | Parts database unavailable");
    EXPECT_FALSE(window.enabled[cmd::kSave]);
    EXPECT_FALSE(window.enabled[cmd::kSaveAs]);
    EXPECT_FALSE(window.enabled[cmd::kCloseProject]);
    EXPECT_FALSE(window.enabled[cmd::kPrintPage]);
    EXPECT_FALSE(window.checked[cmd::kSelectTool]);

    // Without a project or changes, nothing is asked.
    const size_t asked = dialogs.messages.size();
    // With no project open, the close request is granted at once and the main window is destroyed.
    EXPECT_TRUE(frame->OnCloseRequest());
    EXPECT_TRUE(window.mainWindowDestroyed);
    EXPECT_EQ(dialogs.messages.size(), asked);
    // With no project, Save opens no dialog: the count stays at the 2 opened at 674 and 682.
    frame->OnCommand(cmd::kSave);  // no project: nothing
    EXPECT_EQ(dialogs.saveDialogInitial.size(), 2u);
}

TEST_F(FrameFixture, SaveWritesAndTitleFollows) {
    frame->Start();
    dialogs.saveChoices = {{FileChoice::Chosen, Path("a.kschm")}};
    frame->OnCommand(cmd::kSave);
    EXPECT_FALSE(s().modified);
    EXPECT_EQ(window.title, Path("a.kschm") + kTitleTail);
    EXPECT_NE(window.status.find(u"| Saved |"), std::u16string::npos);
    // Saving again with a path writes without a dialog, even unmodified.
    const auto before = ReadBytes(dir.File("a.kschm"));
    ::unlink(dir.File("a.kschm").c_str());
    // The file was removed, so this Save must write it anew without a dialog, and the rewritten
    // bytes match the first save.
    frame->OnCommand(cmd::kSave);
    EXPECT_EQ(dialogs.saveDialogInitial.size(), 1u);
    EXPECT_EQ(ReadBytes(dir.File("a.kschm")), before);
    // Save As shows the current path.
    dialogs.saveChoices = {{FileChoice::Cancelled, {}}};
    frame->OnCommand(cmd::kSaveAs);
    EXPECT_EQ(dialogs.saveDialogInitial.back(), Path("a.kschm"));
    // A failed dialog says so.
    dialogs.saveChoices = {{FileChoice::Failed, {}}};
    frame->OnCommand(cmd::kSaveAs);
    EXPECT_EQ(dialogs.messages.back().text, u"The Save dialog could not be opened.");
    // An edit brings the marker back.
    frame->ProjectChanged();
    EXPECT_EQ(window.title, Path("a.kschm") + u" *" + kTitleTail);
}

TEST_F(FrameFixture, OpenReadsTwiceAndRefusesBadFilesFirst) {
    frame->Start();
    // Eight bytes the reader refuses. The refusal comes before the save question, so the untitled
    // project stays open and modified.
    WriteBytes(dir.File("bad.kschm"), {'K', 'S', 'C', 'H', 'M', 0, 7, 0});
    dialogs.openChoices = {{FileChoice::Chosen, Path("bad.kschm")}};
    frame->OnCommand(cmd::kOpenProject);
    ASSERT_EQ(dialogs.messages.size(), 1u) << "refused before any question";
    EXPECT_EQ(dialogs.messages[0].caption, u"Open Project");
    EXPECT_EQ(dialogs.messages[0].text, kInvalidFileMessage);
    EXPECT_TRUE(s().modified);

    // A good file: the question comes after the first read; Yes saves into that very file, and
    // the second read shows the saved content.
    SaveCopy("three.kschm", 3);
    // The open reads three.kschm first, then the save question's Yes writes the one-page untitled
    // project into that same file, so the second read gets one page, not three.
    dialogs.openChoices = {{FileChoice::Chosen, Path("three.kschm")}};
    dialogs.answers = {MessageAnswer::Yes};
    dialogs.saveChoices = {{FileChoice::Chosen, Path("three.kschm")}};
    frame->OnCommand(cmd::kOpenProject);
    EXPECT_EQ(s().project.pageCount, 1u) << "the file now holds the project just saved";
    EXPECT_FALSE(s().modified);
    EXPECT_EQ(window.windows.size(), 1u);

    SaveCopy("four.kschm", 4);
    dialogs.openChoices = {{FileChoice::Chosen, Path("four.kschm")}};
    // The project is now saved and unmodified, so no question is asked and none is queued.
    frame->OnCommand(cmd::kOpenProject);
    EXPECT_EQ(s().project.pageCount, 4u);
    ASSERT_EQ(window.windows.size(), 4u) << "one window per page";
    EXPECT_EQ(window.active->pageId, 4u) << "the last one opened is active";
    EXPECT_EQ(window.title, Path("four.kschm") + kTitleTail);

    dialogs.openChoices = {{FileChoice::Failed, {}}};
    frame->OnCommand(cmd::kOpenProject);
    EXPECT_EQ(dialogs.messages.back().text, u"The Open dialog could not be opened.");
}

TEST_F(FrameFixture, NewProjectQuestionAndIdentifierFailure) {
    frame->Start();
    // Cancel keeps the project. The page added next shows it is still open and accepting changes.
    dialogs.answers = {MessageAnswer::Cancel};
    frame->OnCommand(cmd::kNewProject);
    EXPECT_EQ(window.windows.size(), 1u);
    frame->OnCommand(cmd::kNewPage);
    EXPECT_EQ(window.windows.size(), 2u);
    // No drops the two-page project for a new one with a single page and window.
    dialogs.answers = {MessageAnswer::No};
    frame->OnCommand(cmd::kNewProject);
    EXPECT_EQ(window.windows.size(), 1u);
    EXPECT_EQ(s().project.pageCount, 1u);

    SystemCallsGuard guard;
    // getrandom in the platform's system-call table is replaced so that it fails. The new project
    // cannot get an identifier, and the current project stays open.
    platform::Sys().getrandom = [](void*, size_t, unsigned) -> ssize_t { return -1; };
    dialogs.answers = {MessageAnswer::No};
    frame->OnCommand(cmd::kNewProject);
    EXPECT_EQ(dialogs.messages.back().text, u"Cannot create a new project identifier.");
    EXPECT_EQ(dialogs.messages.back().icon, MessageIcon::Error);
    EXPECT_TRUE(s().projectOpen);
    EXPECT_EQ(window.windows.size(), 1u) << "the current project is untouched";
}

TEST_F(FrameFixture, PagesUpToTheLimit) {
    frame->OnCommand(cmd::kNewPageKey);  // no project: a new project instead
    EXPECT_EQ(s().project.pageCount, 1u);
    // 1 page plus 127 more reaches the 128-page limit, each page with its own window.
    for (int i = 0; i < 127; ++i)
        frame->OnCommand(cmd::kNewPage);
    EXPECT_EQ(s().project.pageCount, 128u);
    EXPECT_EQ(window.windows.size(), 128u);
    // `modified` is cleared so the refused page can be shown to change nothing.
    s().modified = false;
    frame->OnCommand(cmd::kNewPageKey);
    EXPECT_EQ(s().project.pageCount, 128u);
    EXPECT_EQ(dialogs.messages.back().text, u"This project has reached the limit of 128 pages.");
    EXPECT_EQ(dialogs.messages.back().icon, MessageIcon::Information);
    EXPECT_FALSE(s().modified);
}

TEST_F(FrameFixture, OpenPageAndWindowFailures) {
    frame->Start();
    frame->OnCommand(cmd::kNewPage);
    // Close All removes every window, but the project keeps both pages. Undo and Rotate go
    // disabled with no page to act on.
    frame->OnCommand(cmd::kCloseAll);
    EXPECT_TRUE(window.windows.empty());
    EXPECT_TRUE(window.status.starts_with(u"No active page | 2 pages | Modified |  |"));
    EXPECT_FALSE(window.enabled[cmd::kUndo]);
    EXPECT_FALSE(window.enabled[cmd::kRotate]);

    // The Open Page list shows the pages in table order. Answer 1 is the second line, page 2.
    dialogs.openPageAnswers = {1};
    frame->OnCommand(cmd::kOpenPage);
    EXPECT_EQ(dialogs.openPageLines,
              (std::vector<std::u16string>{u"1: Schematic Page 1", u"2: Schematic Page 2"}));
    ASSERT_EQ(window.windows.size(), 1u);
    EXPECT_EQ(window.active->pageId, 2u);
    frame->OnCommand(cmd::kOpenPage);
    EXPECT_EQ(window.windows.size(), 1u) << "an open page is activated, not opened twice";
    // OpenPageWindow takes a table index. With two pages, index 2 is past the end, so no window
    // opens.
    EXPECT_EQ(frame->OpenPageWindow(2), nullptr) << "beyond the page table";

    // Window creation now fails. The chosen page is in the project, but its window cannot be made,
    // and the message tells how to retry.
    window.failPageWindows = true;
    dialogs.openPageAnswers = {0};
    frame->OnCommand(cmd::kOpenPage);
    EXPECT_EQ(dialogs.messages.back().text,
              u"The page is in the project, but its window could not be opened. Use Open Page to "
              u"try again.");
}

// Two page windows, two histories of one project: a linked component deleted in B comes back
// with its link on B's undo, however much is edited in A meanwhile.
TEST_F(FrameFixture, UndoInOnePageWindowKeepsTheLinkWhileAnotherEdits) {
    frame->Start();
    frame->OnCommand(cmd::kNewPage);
    ASSERT_EQ(window.windows.size(), 2u);
    PageWindow& a = *window.windows[0];
    PageWindow& b = *window.windows[1];
    Project& p = s().project;
    // The component is added through B's history with the project's next id. Its link is added as
    // a separate field edit in the same history.
    SchematicObject linked = Component(p.nextObjectId, b.pageId, 0, 0, 0, u"R1");
    ASSERT_TRUE(CommitAddRemove(p, b.canvas->history, 1, &linked, 1));
    const std::string link = EncodePartLink({"Yageo", "RC0603FR-0710KL"});
    const std::string_view linkBytes = link;
    ASSERT_TRUE(CommitFieldEdit(p, b.canvas->history, linked.id, FieldTag::PartLink, &linkBytes));
    // B's selection is set directly to the linked component, so Delete acts on it once B is
    // active.
    b.canvas->selection[0] = linked.id;
    b.canvas->selectionCount = 1;
    window.ActivatePageWindow(&b);
    frame->OnCommand(cmd::kDelete);
    ASSERT_EQ(p.objectCount, 0u);
    // A's edits fill the field block over half, which tidies the fields no history names.
    const std::string model = ".model D1 D(Is=1e-14) " + std::string(kMaxSpiceModelBytes - 40, '*');
    const std::string_view modelBytes = model;
    // Forty components on A, each with a model close to the largest size, fill more than half the
    // block.
    for (int i = 0; i < 40; ++i) {
        const SchematicObject c =
            Component(p.nextObjectId, a.pageId, i * 10, 20, 0, u"D" + Wide(std::to_string(i + 1)));
        ASSERT_TRUE(CommitAddRemove(p, a.canvas->history, 1, &c, 1));
        ASSERT_TRUE(CommitFieldEdit(p, a.canvas->history, c.id, FieldTag::SpiceModel, &modelBytes));
    }
    ASSERT_GT(p.extensionUsed, kExtensionBytes / 2);
    window.ActivatePageWindow(&b);
    // B's undo restores the component together with its link: 40 objects from A plus the restored
    // one make 41.
    frame->OnCommand(cmd::kUndo);
    ASSERT_EQ(p.objectCount, 41u);
    const std::optional<PartLink> back = GetPartLink(p, linked.id);
    ASSERT_TRUE(back.has_value()) << "the component came back without its link";
    EXPECT_EQ(back->manufacturer, "Yageo");
    EXPECT_TRUE(ValidateProject(p));
}

TEST_F(FrameFixture, MovingAPageChangesTheOrderOfOpenPage) {
    EXPECT_FALSE(frame->MovePage(0, 0)) << "no project";
    frame->Start();
    frame->OnCommand(cmd::kNewPage);
    frame->OnCommand(cmd::kNewPage);
    s().modified = false;
    // A page moved onto its own place returns true but leaves the project unmodified.
    EXPECT_TRUE(frame->MovePage(1, 1));
    EXPECT_FALSE(s().modified) << "a page moved onto its own place changes nothing";
    // Index 3 is past the three pages, so the move fails and changes nothing.
    EXPECT_FALSE(frame->MovePage(3, 0));
    EXPECT_FALSE(s().modified);
    // Moving index 2 to 0 puts page 3 first. Open Page then lists it first, still under its own
    // number.
    ASSERT_TRUE(frame->MovePage(2, 0));
    EXPECT_TRUE(s().modified);
    EXPECT_TRUE(window.title.starts_with(u"Untitled project *"));
    // -1 picks no line. The test only reads the listed lines.
    dialogs.openPageAnswers = {-1};
    frame->OnCommand(cmd::kOpenPage);
    EXPECT_EQ(dialogs.openPageLines,
              (std::vector<std::u16string>{u"3: Schematic Page 3", u"1: Schematic Page 1",
                                           u"2: Schematic Page 2"}));
}

TEST_F(FrameFixture, PagePropertiesChecks) {
    // With no project and no page, the command answers with a plain message and no icon.
    frame->OnCommand(cmd::kPageProperties);
    EXPECT_EQ(dialogs.messages.back().text, u"Open a schematic page first.");
    EXPECT_EQ(dialogs.messages.back().caption, u"Page Properties");
    EXPECT_EQ(dialogs.messages.back().icon, MessageIcon::None);

    frame->Start();
    frame->OnCommand(cmd::kNewPage);  // page 2 is active
    s().modified = false;
    // Names are typed one after another until one passes: empty, blanks only, one with a tab, one
    // with a lone UTF-16 surrogate, and last one with spaces on both sides. Each refused name adds
    // its problem, and the dialog asks again.
    dialogs.typedNames = {u"", u"   ", u"a\tb", u"x\xD800y", u"  Power  "};
    frame->OnCommand(cmd::kPageProperties);
    EXPECT_EQ(dialogs.pageNameProblems,
              (std::vector<std::u16string>{u"Enter a page name.", u"Enter a page name.",
                                           u"Use a valid page name without control characters.",
                                           u"Use a valid page name without control characters."}));
    EXPECT_EQ(std::u16string(s().project.pages[1].name), u"  Power") << "trailing spaces go";
    EXPECT_EQ(std::u16string(s().project.pages[0].name), u"Schematic Page 1");
    // The new name becomes the active page window's title and the first field of the status line.
    EXPECT_EQ(window.titles[window.active], u"  Power");
    EXPECT_TRUE(s().modified);
    EXPECT_TRUE(window.status.starts_with(u"  Power | 2 pages"));

    s().modified = false;
    // Typing the stored name again leaves the project unmodified.
    dialogs.typedNames = {u"  Power"};
    frame->OnCommand(cmd::kPageProperties);
    EXPECT_FALSE(s().modified) << "the unchanged name changes nothing";

    // A name of 127 characters is stored whole.
    dialogs.typedNames = {std::u16string(127, u'n')};
    frame->OnCommand(cmd::kPageProperties);
    EXPECT_EQ(std::u16string(s().project.pages[1].name), std::u16string(127, u'n'));
}

TEST_F(FrameFixture, CommandRouting) {
    frame->Start();
    const size_t before = dialogs.messages.size();
    // Ids of commands that do nothing yet, and Show Status Bar, each give the same placeholder.
    // Each message is popped so the count checks the next id alone.
    for (uint32_t id : {1700u, 1754u, 1200u, 1901u, 1303u, 1805u, 1402u, cmd::kShowStatusBar}) {
        frame->OnCommand(id);
        ASSERT_EQ(dialogs.messages.size(), before + 1) << id;
        EXPECT_EQ(dialogs.messages.back().text, u"This command is ready for implementation.");
        EXPECT_EQ(dialogs.messages.back().caption, u"Kestrine");
        EXPECT_EQ(dialogs.messages.back().icon, MessageIcon::Information);
        dialogs.messages.pop_back();
    }
    // These ids lie outside the frame's range and are passed over without any message.
    frame->OnCommand(999);
    frame->OnCommand(1904);
    frame->OnCommand(cmd::kFirstWindowListId);
    EXPECT_EQ(dialogs.messages.size(), before) << "ids outside 1002..1903 are the window system's";

    // With no page window, canvas commands answer with the placeholder too.
    frame->OnCommand(cmd::kCloseAll);
    frame->OnCommand(cmd::kZoomIn);
    EXPECT_EQ(dialogs.messages.back().text, u"This command is ready for implementation.");

    frame->OnCommand(cmd::kAbout);
    EXPECT_EQ(dialogs.messages.back().caption, u"About Kestrine");
    EXPECT_TRUE(dialogs.messages.back().text.starts_with(
        u"Kestrine\nNative Linux schematic capture and PCB layout tool.\n\n"));

    // Window arrangements are passed to the window in the order they were asked for.
    frame->OnCommand(cmd::kTileVertically);
    frame->OnCommand(cmd::kCascade);
    EXPECT_EQ(window.arrangements,
              (std::vector<Arrangement>{Arrangement::TileVertically, Arrangement::Cascade}));
}

// A file given to the program opens at start-up without a question; a refused one leaves the
// untitled project of a normal start.
TEST_F(FrameFixture, StartWithAFile) {
    SaveCopy("two.kschm", 2);
    // Start with a path opens that file in place of the untitled project, without a question and
    // unmodified.
    frame->Start(Path("two.kschm"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window.windows.size(), 2u);
    EXPECT_FALSE(s().modified);
    EXPECT_EQ(window.title, Path("two.kschm") + kTitleTail);

    // Nobody picked a refused file in a dialog, so its message names it before the reason.
    ::mkdir(dir.File("folder.kschm").c_str(), 0755);
    WriteText(dir.File("text.kschm"), "not a project\n");
    // A name with a line break; the message shows it with '?' in place of the break.
    WriteText(dir.File("line\nbreak.kschm"), "not a project\n");
    const struct {
        const char* name;
        std::u16string shown;
        std::u16string reason;
    } refusals[] = {
        {"missing.kschm", Path("missing.kschm"),
         u"Cannot open project (system error 2: No such file or directory)."},
        {"folder.kschm", Path("folder.kschm"),
         u"Cannot open project (system error 21: Is a directory)."},
        {"text.kschm", Path("text.kschm"), kInvalidFileMessage},
        {"line\nbreak.kschm", Path("line?break.kschm"), kInvalidFileMessage},
    };
    // Each refusal gets a fresh frame and window, so each start gives exactly one message.
    // Afterwards the untitled project of a plain start is open and the palette is shown.
    for (const auto& c : refusals) {
        ScriptedDialogs otherDialogs;
        FakeFrameWindow other;
        Frame refused(other, otherDialogs);
        refused.Start(Path(c.name));
        ASSERT_EQ(otherDialogs.messages.size(), 1u) << c.name;
        EXPECT_EQ(otherDialogs.messages[0].text,
                  u"The project file \"" + c.shown + u"\" could not be opened.\n\n" + c.reason)
            << c.name;
        EXPECT_EQ(otherDialogs.messages[0].caption, u"Open Project");
        EXPECT_EQ(otherDialogs.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(refused.state().projectOpen);
        EXPECT_EQ(other.title, std::u16string(u"Untitled project *") + kTitleTail);
        EXPECT_TRUE(other.paletteVisible);
        // The frame is local to the loop, so its page windows are destroyed at the end of each
        // pass.
        while (!other.windows.empty())
            other.DestroyPageWindow(other.windows.back().get());
    }

    // File > Open shows the reader's message alone: the user has just picked the file.
    dialogs.openChoices.push_back({FileChoice::Chosen, Path("text.kschm")});
    frame->OnCommand(cmd::kOpenProject);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text, kInvalidFileMessage);

    // A relative name is taken from the current directory.
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // The working directory is changed only around Start, which resolves the relative name. The
    // title then shows the same path as Path("two.kschm").
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    ScriptedDialogs relDialogs;
    FakeFrameWindow rel;
    Frame relative(rel, relDialogs);
    relative.Start(u"two.kschm");
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(rel.title, Path("two.kschm") + kTitleTail);
    while (!rel.windows.empty())
        rel.DestroyPageWindow(rel.windows.back().get());
}

TEST_F(FrameFixture, PartsDialogsNeedTheDatabase) {
    ::setenv("KESTRINE_ISQL_HOME", dir.File("missing").c_str(), 1);
    // Connecting against a missing home fails. Each parts command then shows an error in place of
    // its dialog.
    frame->ConnectPartsDatabase();
    for (uint32_t id : {cmd::kFindPart, cmd::kListParts, cmd::kSelectPartLibrary})
        frame->OnCommand(id);
    ASSERT_EQ(dialogs.messages.size(), 3u);
    // The status line says "unavailable"; the message says why.
    EXPECT_EQ(dialogs.messages[2].text,
              u"The Kestrine parts database is not available.\n\n"
              u"Could not start iSQL: " +
                  Path("missing") + u" does not exist");
    EXPECT_EQ(dialogs.messages[2].caption, u"Kestrine Parts");
    EXPECT_EQ(dialogs.messages[2].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.partsDialogs.empty());

    ScriptedDialogs connectedDialogs;
    // A second frame on the same fake window but with its own dialogs. Once connected, it opens
    // one parts dialog per command, recorded by name.
    Frame connected(window, connectedDialogs);
    WriteText(dir.File("default.sqlite3"), "");
    ::setenv("KESTRINE_ISQL_HOME", dir.path().c_str(), 1);
    connected.ConnectPartsDatabase();
    ::unsetenv("KESTRINE_ISQL_HOME");
    for (uint32_t id : {cmd::kFindPart, cmd::kListParts, cmd::kSelectPartLibrary})
        connected.OnCommand(id);
    EXPECT_EQ(connectedDialogs.partsDialogs, (std::vector<std::string>{"find", "list", "library"}));
    EXPECT_TRUE(connectedDialogs.messages.empty());
}

// The editor's command line: one file at most, the answers that need no display, and Qt's own
// options left to Qt.
TEST(EditorCommandLine, Cases) {
    using A = EditorCommandLine::Action;
    // Each case holds the arguments after the program name, the action expected, the one file if
    // any, and the usage error text.
    const struct {
        std::vector<std::string> args;
        A action;
        std::string file;
        std::string error;
    } cases[] = {
        {{}, A::Run, "", ""},
        {{"circuit.kschm"}, A::Run, "circuit.kschm", ""},
        {{"--help"}, A::Help, "", ""},
        {{"-h"}, A::Help, "", ""},
        {{"a.kschm", "--version"}, A::Version, "", ""},
        {{"--", "--help"}, A::Run, "--help", ""},
        {{"--", "-x.kschm"}, A::Run, "-x.kschm", ""},
        {{"-"}, A::Run, "-", ""},
        {{"a.kschm", "b.kschm"}, A::Usage, "", "give at most one project file"},
        {{"a.kschm", "--", "b.kschm"}, A::Usage, "", "give at most one project file"},
        {{"--frobnicate"}, A::Usage, "", "unknown option: --frobnicate"},
        {{"-x"}, A::Usage, "", "unknown option: -x"},
        {{"-platform"}, A::Usage, "", "missing value: -platform"},
        // Qt's options and their values are no file names.
        {{"-platform", "offscreen", "a.kschm"}, A::Run, "a.kschm", ""},
        {{"a.kschm", "--platform", "xcb", "-style=fusion", "-reverse"}, A::Run, "a.kschm", ""},
        {{"-display", ":7", "-geometry", "800x600", "-qwindowtitle", "T"}, A::Run, "", ""},
    };
    for (const auto& c : cases) {
        const EditorCommandLine line = ParseEditorCommandLine(c.args);
        // The arguments are shown in brackets in the failure message so that empty or spaced ones
        // stand out.
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.file, c.file) << shown;
        EXPECT_EQ(line.error, c.error) << shown;
    }
    EXPECT_TRUE(EditorHelpText().starts_with(kEditorUsage));
}

TEST(FormatCanvasStatus, ToolsZoomAndSelection) {
    CanvasFixture f;
    CanvasView& v = f.view();
    EXPECT_EQ(FormatCanvasStatus(nullptr), u"");
    // Scale 5 shows as 31% and scale 64 as 400%, so 100% is scale 16: 5 / 16 is 31.25, shown as
    // 31.
    v.scale = 5;
    v.cursorX = -3;
    v.cursorY = 7;
    v.selectionCount = 2;
    EXPECT_EQ(FormatCanvasStatus(&f.window), u"Select | Grid (-3, 7) | 31% | 2 selected");
    // While placing, the tool text depends on the pending object's kind: a component can be
    // rotated, a label cannot.
    v.tool = cmd::kPlaceComponent;
    v.placing = 1;
    v.pending.kind = static_cast<uint32_t>(ObjectKind::Component);
    EXPECT_TRUE(
        FormatCanvasStatus(&f.window).starts_with(u"Place component (R rotates, Esc ends) |"));
    v.pending.kind = static_cast<uint32_t>(ObjectKind::Label);
    EXPECT_TRUE(FormatCanvasStatus(&f.window).starts_with(u"Place label (Esc ends) |"));
    v.tool = cmd::kBusTool;
    EXPECT_TRUE(FormatCanvasStatus(&f.window).starts_with(u"Bus |"));
    v.scale = 64;
    EXPECT_NE(FormatCanvasStatus(&f.window).find(u"| 400% |"), std::u16string::npos);
}

TEST(UpdateCanvasMenuState, FollowsThePage) {
    CanvasFixture f;
    FakeFrameWindow w;
    CanvasView& v = f.view();
    // Edit Selected is enabled for exactly one selected object and not for two, while Delete stays
    // enabled for both.
    v.selectionCount = 1;
    UpdateCanvasMenuState(&f.window, w);
    EXPECT_TRUE(w.enabled[cmd::kEditSelected]);
    EXPECT_TRUE(w.enabled[cmd::kDelete]);
    EXPECT_TRUE(w.enabled[cmd::kRotate]);
    v.selectionCount = 2;
    UpdateCanvasMenuState(&f.window, w);
    EXPECT_FALSE(w.enabled[cmd::kEditSelected]);
    EXPECT_TRUE(w.enabled[cmd::kDelete]);
    v.selectionCount = 0;
    // Placing with nothing selected still enables Rotate, and checks the placing tool in place of
    // Select.
    v.placing = 1;
    v.tool = cmd::kPlaceComponent;
    UpdateCanvasMenuState(&f.window, w);
    EXPECT_TRUE(w.enabled[cmd::kRotate]);
    EXPECT_TRUE(w.checked[cmd::kPlaceComponent]);
    EXPECT_FALSE(w.checked[cmd::kSelectTool]);
    SchematicObject j = Junction(1, 1, 0, 0);
    // A commit in the view's history enables Undo. Undoing it moves the entry over to Redo.
    ASSERT_TRUE(CommitAddRemove(*f.project, v.history, 1, &j, 1));
    UpdateCanvasMenuState(&f.window, w);
    EXPECT_TRUE(w.enabled[cmd::kUndo]);
    EXPECT_FALSE(w.enabled[cmd::kRedo]);
    ASSERT_TRUE(HistoryUndo(*f.project, v.history));
    UpdateCanvasMenuState(&f.window, w);
    EXPECT_FALSE(w.enabled[cmd::kUndo]);
    EXPECT_TRUE(w.enabled[cmd::kRedo]);
}

}  // namespace
}  // namespace kes
