// The real main window, offscreen: menus, keys, dialogs and page windows are wired to the frame.
#include <QApplication>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/commands.h"
#include "canvas/canvas_paint.h"
#include "qt/main_window.h"
#include "qt/modal.h"
#include "qt/page_widget.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

void Answer(QMessageBox::StandardButton button, QString* text = nullptr,
            QString* caption = nullptr) {
    OnNextModal([=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        if (text)
            *text = box->text();
        if (caption)
            *caption = box->windowTitle();
        box->button(button)->click();
    });
}

struct Window {
    MainWindow w;
    Window() {
        w.show();
        QApplication::setActiveWindow(&w);
        w.frame().Start();
        QApplication::processEvents();
    }
    ~Window() {
        // Drop unsaved changes so closing asks nothing.
        w.frame().state().modified = false;
    }
    int Pages() { return int(w.mdiArea()->subWindowList().size()); }
    PageWidget* ActivePage() {
        auto* sub = w.mdiArea()->currentSubWindow();
        return sub ? qobject_cast<PageWidget*>(sub->widget()) : nullptr;
    }
};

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

    ASSERT_NE(app.ActivePage(), nullptr);
    const QImage page = app.ActivePage()->Render();
    EXPECT_EQ(page.pixel(16, 16), qRgb(kGridColor.r, kGridColor.g, kGridColor.b))
        << "grid point (0, 0) shows at (16, 16)";
    EXPECT_EQ(page.pixel(20, 20), qRgb(kBackgroundColor.r, kBackgroundColor.g, kBackgroundColor.b));

    if (const char* shot = std::getenv("KES_SCREENSHOT")) {
        app.w.grab().save(QString::fromLocal8Bit(shot), "PNG");
    }
}

TEST(MainWindowGui, PlaceholderMessage) {
    Window app;
    QString text, caption;
    Answer(QMessageBox::Ok, &text, &caption);
    app.w.action(1700)->trigger();
    EXPECT_EQ(text, QStringLiteral("This command is ready for implementation."));
    EXPECT_EQ(caption, QStringLiteral("Kestrine"));
}

TEST(MainWindowGui, CtrlShiftNOpensASecondPage) {
    Window app;
    QTest::keyClick(&app.w, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(app.Pages(), 2);
    EXPECT_EQ(app.w.mdiArea()->currentSubWindow()->windowTitle(),
              QStringLiteral("Schematic Page 2"));
    EXPECT_TRUE(
        app.w.statusLabel()->text().startsWith(QStringLiteral("Schematic Page 2 | 2 pages")));
}

TEST(MainWindowGui, SaveAsCloseAndOpenAgain) {
    TempDir dir;
    const std::string path = dir.File("circuit.kschm");
    Window app;
    app.w.Command(cmd::kNewPage);
    ASSERT_EQ(app.Pages(), 2);

    ChooseFile(dir.File("circuit"));  // the suffix is added by the dialog
    app.w.action(cmd::kSaveAs)->trigger();
    ASSERT_FALSE(ReadBytes(path).empty());
    EXPECT_TRUE(app.w.windowTitle().startsWith(QString::fromStdString(path) + " - Kestrine"));

    app.w.action(cmd::kCloseProject)->trigger();  // saved: nothing is asked
    EXPECT_EQ(app.Pages(), 0);
    EXPECT_TRUE(app.w.windowTitle().startsWith(QStringLiteral("No project - ")));
    EXPECT_FALSE(app.w.action(cmd::kSave)->isEnabled());

    ChooseFile(path);
    app.w.action(cmd::kOpenProject)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(app.Pages(), 2);
    EXPECT_TRUE(app.w.windowTitle().startsWith(QString::fromStdString(path) + " - Kestrine"));
    EXPECT_EQ(app.w.frame().state().project.pageCount, 2u);
}

TEST(MainWindowGui, WindowListActivatesAPage) {
    Window app;
    app.w.Command(cmd::kNewPage);
    ASSERT_EQ(app.ActivePage()->pageId, 2u);
    QMenu* windowMenu = app.w.menuBar()->actions()[kWindowMenuIndex]->menu();
    ASSERT_NE(windowMenu, nullptr);
    emit windowMenu->aboutToShow();
    QAction* first =
        windowMenu->findChild<QAction*>(QStringLiteral("50000"), Qt::FindDirectChildrenOnly);
    if (first == nullptr) {
        for (QAction* a : windowMenu->actions()) {
            if (a->objectName() == QStringLiteral("50000"))
                first = a;
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("&1 Schematic Page 1"));
    first->trigger();
    QApplication::processEvents();
    EXPECT_EQ(app.ActivePage()->pageId, 1u);
    EXPECT_TRUE(app.w.statusLabel()->text().startsWith(QStringLiteral("Schematic Page 1 |")));
}

TEST(MainWindowGui, ClosingAModifiedProjectAsks) {
    Window app;
    QString text;
    Answer(QMessageBox::Cancel, &text);
    app.w.close();
    EXPECT_EQ(text, QStringLiteral("Save changes to the current project?"));
    EXPECT_TRUE(app.w.isVisible());
    Answer(QMessageBox::No);
    app.w.close();
    EXPECT_FALSE(app.w.isVisible());
}

}  // namespace
}  // namespace kes
