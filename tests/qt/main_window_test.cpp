// The real main window, offscreen: menus, keys, page windows and the frame's questions are wired
// to the frame. Questions are answered by the scripted dialogs.
#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSpontaneKeyEvent>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/commands.h"
#include "canvas/canvas_paint.h"
#include "qt/main_window.h"
#include "qt/page_widget.h"
#include "qt/started_editor.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"

namespace kes {
namespace {

using namespace kes::test;

// Counts page windows as the MDI area's subwindows and reads the Window menu the way a user
// opening it would see it.
struct Window : StartedEditor {
    int Pages() { return int(w.mdiArea()->subWindowList().size()); }
    // Emitting aboutToShow makes the menu refill its entries, as it does when opened, before its
    // actions are read.
    QList<QAction*> WindowMenuActions() {
        emit w.windowMenu()->aboutToShow();
        return w.windowMenu()->actions();
    }
    // Finds the entry whose objectName is the command id written in decimal, or returns null. Each
    // call re-emits aboutToShow, so the action returned belongs to the menu as just rebuilt.
    QAction* WindowMenuAction(uint32_t id) {
        for (QAction* a : WindowMenuActions()) {
            if (a->objectName() == QString::number(id))
                return a;
        }
        return nullptr;
    }
};

// An untitled project starts out modified: the title shows an asterisk, the status says Modified
// and Save is enabled. Undo has nothing to undo, and the Select tool is checked.
TEST(MainWindowGui, StartUpState) {
    Window app;
    EXPECT_EQ(
        app.w.windowTitle(),
        QStringLiteral("Untitled project * - Kestrine - (kestrine is in the development stage)"));
    const QString status = app.w.statusLabel()->text();
    EXPECT_TRUE(status.startsWith(
        QStringLiteral("Schematic Page 1 | 1 pages | Modified | Select | Grid (")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("| 100% | 0 selected | Parts database ")));
    EXPECT_EQ(app.Pages(), 1);
    EXPECT_TRUE(app.w.action(cmd::kSave)->isEnabled());
    EXPECT_FALSE(app.w.action(cmd::kUndo)->isEnabled());
    EXPECT_TRUE(app.w.action(cmd::kSelectTool)->isChecked());
    EXPECT_EQ(app.w.menuBar()->actions().size(), 12);
    EXPECT_EQ(app.w.size(), QSize(1280, 800));

    ASSERT_NE(app.page(), nullptr);
    const QImage page = app.page()->Render();
    // Grid point (0, 0) is drawn 16 pixels in from the page widget's corner. (20, 20) lies between
    // grid points, so it shows plain background.
    EXPECT_EQ(page.pixel(16, 16), qRgb(kGridColor.r, kGridColor.g, kGridColor.b))
        << "grid point (0, 0) shows at (16, 16)";
    EXPECT_EQ(page.pixel(20, 20), qRgb(kBackgroundColor.r, kBackgroundColor.g, kBackgroundColor.b));

    // With KES_SCREENSHOT set, the whole window is also saved as a PNG to that path.
    if (const char* shot = std::getenv("KES_SCREENSHOT")) {
        app.w.grab().save(QString::fromLocal8Bit(shot), "PNG");
    }
}

// Check marks belong to the frame: a click on a checkable item that the frame does not change
// leaves the mark as the frame set it.
TEST(MainWindowGui, CheckMarksFollowTheFrameNotTheClick) {
    Window app;
    QAction* statusBar = app.w.action(cmd::kShowStatusBar);
    ASSERT_TRUE(statusBar->isCheckable());
    // trigger() toggles a checkable action's mark. The mark still being set afterwards shows that
    // the window restores the frame's state, and this placeholder command does not change that
    // state.
    statusBar->trigger();  // a placeholder
    EXPECT_TRUE(statusBar->isChecked());
    ASSERT_EQ(app.dialogs.messages.size(), 1u);
    EXPECT_EQ(app.dialogs.messages[0].text, u"This command is ready for implementation.");
    EXPECT_EQ(app.dialogs.messages[0].caption, u"Kestrine");
    EXPECT_EQ(app.dialogs.messages[0].icon, MessageIcon::Information);

    QAction* wire = app.w.action(cmd::kWireTool);
    wire->trigger();
    EXPECT_TRUE(wire->isChecked());
    // A second trigger would clear a plain checkable action. The frame keeps the tool chosen, so
    // the mark stays and Select stays unchecked.
    wire->trigger();  // choosing the checked tool again keeps it chosen
    EXPECT_TRUE(wire->isChecked());
    EXPECT_FALSE(app.w.action(cmd::kSelectTool)->isChecked());
    EXPECT_FALSE(app.w.action(cmd::kAbout)->isCheckable());
}

// Three Ctrl+Shift+N presses add pages 2 to 4. The newest becomes current, and every page window
// fits inside the viewport while being wider than half of it.
TEST(MainWindowGui, CtrlShiftNOpensASecondPageInsideTheArea) {
    Window app;
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&app.w, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(app.Pages(), 4);
    EXPECT_EQ(app.w.mdiArea()->currentSubWindow()->windowTitle(),
              QStringLiteral("Schematic Page 4"));
    EXPECT_TRUE(
        app.w.statusLabel()->text().startsWith(QStringLiteral("Schematic Page 4 | 4 pages")));
    const QRect area = app.w.mdiArea()->viewport()->rect();
    for (QMdiSubWindow* sub : app.w.mdiArea()->subWindowList()) {
        EXPECT_TRUE(area.contains(sub->geometry())) << sub->windowTitle().toStdString();
        EXPECT_GT(sub->width(), area.width() / 2);
    }
}

TEST(MainWindowGui, CascadeAndTileKeepUsableWindows) {
    Window app;
    app.w.Command(cmd::kNewPage);
    app.w.Command(cmd::kNewPage);
    const QRect area = app.w.mdiArea()->viewport()->rect();
    // Cascade sizes every window to three quarters of the viewport, e.g. a 1000×600 viewport gives
    // 750×450, and steps each later window further right.
    app.w.Command(cmd::kCascade);
    const auto subs = app.w.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 3);
    for (QMdiSubWindow* sub : subs) {
        EXPECT_EQ(sub->size(), QSize(area.width() * 3 / 4, area.height() * 3 / 4));
        EXPECT_TRUE(area.contains(sub->geometry()));
    }
    EXPECT_GT(subs[1]->x(), subs[0]->x());

    // The active window stays active and ends on top, whichever it is; the others keep their
    // stacking below it.
    for (QMdiSubWindow* active : {subs[0], subs[1]}) {
        app.w.mdiArea()->setActiveSubWindow(active);
        // Raising the third window puts it above the active one, so the cascade has to restore the
        // active window to the top itself.
        subs[2]->raise();  // stacked above the active one, as a click on its edge could leave it
        app.w.Command(cmd::kCascade);
        QApplication::processEvents();
        EXPECT_EQ(app.w.mdiArea()->currentSubWindow(), active);
        const auto stacked = app.w.mdiArea()->subWindowList(QMdiArea::StackingOrder);
        EXPECT_EQ(stacked.last(), active);
        // The active window takes the last place of the cascade, two steps in for three windows.
        // Each step is one title-bar height plus one frame width.
        EXPECT_EQ(
            active->pos(),
            QPoint(2, 2) * app.w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &app.w) +
                QPoint(2, 2) *
                    app.w.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &app.w))
            << "the last place of the cascade";
    }
    // Tiling vertically puts the three windows side by side at full height. The first takes a
    // third of the width, and the last reaches the right edge.
    app.w.Command(cmd::kTileVertically);
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, area.width() / 3, area.height()));
    EXPECT_EQ(subs[2]->geometry().right(), area.right());
}

TEST(MainWindowGui, SaveAsCloseAndOpenAgain) {
    TempDir dir;
    const std::string path = dir.File("circuit.kschm");
    Window app;
    app.w.Command(cmd::kNewPage);
    ASSERT_EQ(app.Pages(), 2);

    // Save As takes its path from the scripted save choice; the file must exist with content
    // afterwards.
    app.dialogs.saveChoices = {ChooseFile(path)};
    app.w.action(cmd::kSaveAs)->trigger();
    ASSERT_FALSE(ReadBytes(path).empty());
    EXPECT_TRUE(app.w.windowTitle().startsWith(QString::fromStdString(path) + " - Kestrine"));

    // A project just saved closes without a question, leaving no page windows and Save disabled.
    // Opening the file again restores both pages.
    app.w.action(cmd::kCloseProject)->trigger();  // saved: nothing is asked
    EXPECT_TRUE(app.dialogs.messages.empty());
    EXPECT_EQ(app.Pages(), 0);
    EXPECT_TRUE(app.w.windowTitle().startsWith(QStringLiteral("No project - ")));
    EXPECT_FALSE(app.w.action(cmd::kSave)->isEnabled());

    app.dialogs.openChoices = {ChooseFile(path)};
    app.w.action(cmd::kOpenProject)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(app.Pages(), 2);
    EXPECT_TRUE(app.w.windowTitle().startsWith(QString::fromStdString(path) + " - Kestrine"));
    EXPECT_EQ(app.w.frame().state().project.pageCount, 2u);
}

TEST(MainWindowGui, WindowListActivatesAPage) {
    Window app;
    app.w.Command(cmd::kNewPage);
    ASSERT_EQ(app.page()->pageId, 2u);
    // Entries take ids from kFirstWindowListId upward in page order, and the active second page
    // carries the check mark.
    EXPECT_TRUE(app.WindowMenuAction(cmd::kFirstWindowListId + 1)->isChecked());
    QAction* first = app.WindowMenuAction(cmd::kFirstWindowListId);  // the menu as shown now
    ASSERT_NE(first, nullptr);
    // The entry text numbers pages from 1, with the & marking the menu's access key.
    EXPECT_EQ(first->text(), QStringLiteral("&1 Schematic Page 1"));
    EXPECT_FALSE(first->isChecked());
    first->trigger();
    QApplication::processEvents();
    EXPECT_EQ(app.page()->pageId, 1u);
    EXPECT_TRUE(app.w.statusLabel()->text().startsWith(QStringLiteral("Schematic Page 1 |")));
}

TEST(MainWindowGui, WindowListShowsNineAndTheWholeListOnRequest) {
    Window app;
    for (int i = 0; i < 11; ++i)
        app.w.Command(cmd::kNewPage);
    ASSERT_EQ(app.Pages(), 12);
    // Counts only entries whose ids fall in the window-list range, which stops before
    // kMoreWindows. With 12 pages, nine are listed.
    int listed = 0;
    for (QAction* a : app.WindowMenuActions()) {
        const uint32_t id = a->objectName().toUInt();
        if (id >= cmd::kFirstWindowListId && id < cmd::kMoreWindows)
            ++listed;
    }
    EXPECT_EQ(listed, 9);
    QAction* more = app.WindowMenuAction(cmd::kMoreWindows);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("&More Windows..."));
    // The scripted answer is a zero-based line, so 10 activates page 11. windowListActive is 11
    // because page 12, the last one created, was active when the list opened.
    app.dialogs.windowListAnswers = {10};
    more->trigger();
    QApplication::processEvents();
    EXPECT_EQ(app.dialogs.windowListTitles.size(), 12u);
    EXPECT_EQ(app.dialogs.windowListTitles[11], u"Schematic Page 12");
    EXPECT_EQ(app.dialogs.windowListActive, 11);
    EXPECT_EQ(app.page()->pageId, 11u);
}

TEST(MainWindowGui, ClosingAModifiedProjectAsks) {
    Window app;
    // Cancel keeps the window open. The question offers Yes as the default answer, and answering
    // No closes the window without saving.
    app.dialogs.answers = {MessageAnswer::Cancel};
    app.w.close();
    ASSERT_EQ(app.dialogs.messages.size(), 1u);
    EXPECT_EQ(app.dialogs.messages[0].text, u"Save changes to the current project?");
    EXPECT_EQ(app.dialogs.messages[0].defaultAnswer, MessageAnswer::Yes);
    EXPECT_TRUE(app.w.isVisible());
    app.dialogs.answers = {MessageAnswer::No};
    app.w.close();
    EXPECT_FALSE(app.w.isVisible());
}

// A session end that is answered and then called off does not switch off the question: the close
// box asks again later.
TEST(MainWindowGui, CancelledLogoutStillAsksOnClose) {
    Window app;
    app.dialogs.answers = {MessageAnswer::No};
    // The logout question is asked once here and answered No.
    EXPECT_TRUE(app.w.QueryEndSession(true));
    EXPECT_EQ(app.dialogs.messages.size(), 1u);
    // The session manager cancels the logout; later the user clicks the close box.
    app.dialogs.answers = {MessageAnswer::Cancel};
    QCloseEvent closeBox;  // as the window system sends it
    // Marking the event spontaneous makes it look like the close box rather than a programmatic
    // close.
    QSpontaneKeyEvent::setSpontaneous(&closeBox);
    QApplication::instance()->notify(&app.w, &closeBox);  // sendEvent would clear the flag
    EXPECT_EQ(app.dialogs.messages.size(), 2u) << "asked again";
    EXPECT_TRUE(app.w.isVisible());

    // Now the session really ends after the question was answered: it goes without asking.
    app.dialogs.answers = {MessageAnswer::No};
    EXPECT_TRUE(app.w.QueryEndSession(true));
    app.w.close();  // the session's close
    // Only three questions in all: the close that follows an answered session end asks nothing
    // more and hides the window.
    EXPECT_EQ(app.dialogs.messages.size(), 3u);
    EXPECT_FALSE(app.w.isVisible());
}

TEST(MainWindowGui, MaximisedPageKeepsTheFramesTitle) {
    Window app;
    const QString title = app.w.windowTitle();
    // The frame's title must stay the same through maximising a page, adding a page while
    // maximised, and restoring it.
    app.w.mdiArea()->currentSubWindow()->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(app.w.windowTitle(), title);
    app.w.Command(cmd::kNewPage);
    QApplication::processEvents();
    EXPECT_EQ(app.w.windowTitle(), title);
    app.w.mdiArea()->currentSubWindow()->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(app.w.windowTitle(), title);
}

// Ctrl+W is no key of the editor's; Ctrl+F6, Ctrl+Shift+F6 and Ctrl+F4 move between and close
// page windows.
TEST(MainWindowGui, PageWindowKeys) {
    Window app;
    app.w.Command(cmd::kNewPage);
    ASSERT_EQ(app.Pages(), 2);
    QApplication::setActiveWindow(&app.w);
    // Ctrl+W must leave both pages open.
    QTest::keyClick(app.page(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(app.Pages(), 2);
    const uint32_t before = app.page()->pageId;
    QTest::keyClick(app.page(), Qt::Key_F6, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_NE(app.page()->pageId, before);
    // Ctrl+Shift+F6 goes back the way Ctrl+F6 went.
    app.w.Command(cmd::kNewPage);
    const uint32_t third = app.page()->pageId;
    // After a third page is added, Ctrl+Shift+F6 leaves it and Ctrl+F6 comes back to it.
    QTest::keyClick(app.page(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_NE(app.page()->pageId, third);
    QTest::keyClick(app.page(), Qt::Key_F6, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(app.page()->pageId, third);
    QTest::keyClick(app.page(), Qt::Key_F4, Qt::ControlModifier);
    // Two Ctrl+F4 presses close two of the three pages.
    QTest::keyClick(app.page(), Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(app.Pages(), 1);
}

// Without a display the editor says so in one line and fails as a failed start-up does.
TEST(EditorProgram, NoDisplayIsOneLineAndExitCodeOne) {
    // Unsetting both display variables and forcing the xcb platform leaves the program no display
    // to reach. rfind(..., 0) == 0 tests that stderr starts with the message.
    const ProgramResult r = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                                       BinDir() + "/kestrine");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kestrine: cannot start: no usable display", 0), 0u) << r.err;
}

// --help, --version and a wrong call answer before any display is reached.
TEST(EditorProgram, HelpVersionAndWrongCallsNeedNoDisplay) {
    // The same display-less environment as above, so any attempt to reach a display would fail
    // these calls.
    const std::string program =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + BinDir() + "/kestrine";
    const ProgramResult help = RunCommand(program + " --help");
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: kestrine [Qt options] [FILE]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const ProgramResult version = RunCommand(program + " --version");
    EXPECT_EQ(version.code, 0) << version.err;
    // Only the form counts: three dot-separated numbers, then a single newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kestrine \\d+\\.\\d+\\.\\d+\n$"))
                    .match(QString::fromStdString(version.out))
                    .hasMatch())
        << version.out;

    // Two files, an unknown option and -platform without its value each exit with 2, printing
    // usage to stderr and nothing about a display. This shows the arguments are checked before any
    // display is sought.
    for (const char* args : {"a.kschm b.kschm", "--frobnicate", "-platform"}) {
        const ProgramResult wrong = RunCommand(program + " " + args);
        EXPECT_EQ(wrong.code, 2) << args;
        EXPECT_EQ(wrong.out, "") << args;
        EXPECT_NE(wrong.err.find("usage: kestrine"), std::string::npos) << args << wrong.err;
        EXPECT_EQ(wrong.err.find("display"), std::string::npos) << args << wrong.err;
    }
}

}  // namespace
}  // namespace kes
