// The Design Check window of the real main window, offscreen: the list, a double-click that
// goes to the finding's page and spot, and the markers on the page until the list is closed.
#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "canvas/canvas_paint.h"
#include "qt/design_check_window.h"
#include "qt/started_editor.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

QColor ToQColor(Color c) {
    return QColor(c.r, c.g, c.b);
}

// Whether a ring of the colour runs through the pixels around p (a ring of radius 8).
bool RingAround(const QImage& image, QPoint p, Color color) {
    int hits = 0;
    for (int dx = -9; dx <= 9; ++dx) {
        for (int dy = -9; dy <= 9; ++dy) {
            const QPoint q = p + QPoint(dx, dy);
            hits += image.rect().contains(q) && image.pixelColor(q) == ToQColor(color);
        }
    }
    return hits >= 20;
}

TEST(DesignCheckWindowGui, DoubleClickGoesToThePageAndSpotWhileMarkersShow) {
    StartedEditor app;
    app.w.Command(cmd::kNewPage);  // page 2, now the active one
    Project& p = app.project();
    Append(p, Component(100, 2, 10, 6, kResistor, u"R9", u"1k"));  // pins (6,6) and (14,6)
    app.w.mdiArea()->setActiveSubWindow(app.w.mdiArea()->subWindowList().front());
    ASSERT_EQ(app.page()->pageId, 1u);

    app.w.Command(cmd::kRunDesignCheck);
    QApplication::processEvents();
    DesignCheckListWindow* list = app.w.designCheckWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Design Check"));
    EXPECT_EQ(list->summary()->text(), QStringLiteral("2 errors, 1 warning on 2 pages."));
    QTreeWidget* tree = list->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Errors (2)"));
    QTreeWidgetItem* pin2 = tree->topLevelItem(0)->child(1);
    EXPECT_EQ(pin2->text(1), QStringLiteral("R9 pin 2 is not connected"));
    EXPECT_EQ(pin2->text(2), QStringLiteral("Schematic Page 2"));
    EXPECT_EQ(pin2->text(3), QStringLiteral("(14, 6)"));

    tree->scrollToItem(pin2);
    const QPoint at = tree->visualItemRect(pin2).center();
    // A double-click as the window system delivers it: the first click, then the second.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();

    PageWidget* page = app.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageId, 2u);
    ASSERT_EQ(page->canvas->selectionCount, 1u);
    EXPECT_EQ(page->canvas->selection[0], 100u);
    const PixelPoint spot = PageToPixel(page->canvas->Transform(), 14, 6);
    EXPECT_NEAR(spot.x, page->width() / 2, 1);
    EXPECT_NEAR(spot.y, page->height() / 2, 1);

    // The page shows a red ring on each unconnected pin; closing the list takes them away.
    const PixelPoint pin1 = PageToPixel(page->canvas->Transform(), 6, 6);
    EXPECT_TRUE(RingAround(page->Render(), {spot.x, spot.y}, kMarkerErrorColor));
    EXPECT_TRUE(RingAround(page->Render(), {pin1.x, pin1.y}, kMarkerErrorColor));
    list->close();
    QApplication::processEvents();
    EXPECT_FALSE(RingAround(page->Render(), {spot.x, spot.y}, kMarkerErrorColor));
}

TEST(DesignCheckWindowGui, EnterGoesToTheFinding) {
    StartedEditor app;
    app.w.Command(cmd::kNewPage);
    Append(app.project(), Component(100, 2, 10, 6, kResistor, u"R9", u"1k"));
    app.w.mdiArea()->setActiveSubWindow(app.w.mdiArea()->subWindowList().front());
    app.w.Command(cmd::kRunDesignCheck);
    DesignCheckListWindow* list = app.w.designCheckWindow();
    ASSERT_NE(list, nullptr);
    QApplication::setActiveWindow(list);
    QTreeWidget* tree = list->tree();
    tree->setFocus();

    tree->setCurrentItem(tree->topLevelItem(0));  // a group's line goes nowhere
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(app.page()->pageId, 1u);
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));  // R9 pin 2 on page 2
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(app.page()->pageId, 2u);
    ASSERT_EQ(app.page()->canvas->selectionCount, 1u);
    EXPECT_EQ(app.page()->canvas->selection[0], 100u);
}

// File > Exit with the list open ends the program: the list does not keep it running once the
// main window is gone.
TEST(DesignCheckWindowGui, ExitEndsTheProgramWithTheListOpen) {
    StartedEditor app;
    Append(app.project(), Component(100, 1, 10, 6, kResistor, u"R9", u"1k"));
    app.w.Command(cmd::kRunDesignCheck);
    DesignCheckListWindow* list = app.w.designCheckWindow();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    list->activateWindow();  // Exit chosen with the list active: its keys reach the main menu
    QApplication::processEvents();
    ASSERT_TRUE(list->isActiveWindow());
    app.w.frame().state().modified = false;

    // The program's event loop ends once no window of it is shown (the application quits when
    // its last window closes), so Exit must leave every window hidden, the list and the palette
    // too, and none may refuse to go.
    app.w.Command(cmd::kExit);
    QApplication::processEvents();
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className() << " "
                                     << w->objectName().toStdString() << " is still shown";
    }
    EXPECT_FALSE(app.w.isVisible());
    EXPECT_FALSE(list->isVisible());
}

TEST(DesignCheckWindowGui, ACleanProjectSaysSo) {
    StartedEditor app;
    Append(app.project(), Component(1, 1, 0, 0, kResistor, u"R1", u"1k"));
    Append(app.project(), Component(2, 1, 4, 4, kGnd, u"GND1"));    // pin on R1 pin 2
    Append(app.project(), Component(3, 1, -4, -4, kVcc, u"PWR1"));  // pin on R1 pin 1
    app.w.Command(cmd::kRunDesignCheck);
    DesignCheckListWindow* list = app.w.designCheckWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->summary()->text(), QStringLiteral("No problems found on 1 page."));
    EXPECT_EQ(list->tree()->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace kes
