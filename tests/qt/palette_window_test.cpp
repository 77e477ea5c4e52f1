// The parts palette in the real window, offscreen: it follows the page and arms what is clicked.
#include "qt/palette_window.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/palette.h"
#include "qt/main_window.h"
#include "qt/page_widget.h"
#include "qt/started_editor.h"
#include "support/scripted_dialogs.h"

namespace kes {
namespace {

using namespace kes::test;

struct Editor : StartedEditor {
    PaletteWindow& palette = *w.palette();
    void ClickItem(int index) {
        QListWidget* list = palette.list();
        const QRect at = list->visualItemRect(list->item(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
        QApplication::processEvents();
    }
    void ClickPage(int gx, int gy) {
        Click(gx, gy);
        QApplication::processEvents();
    }
    const SchematicObject& Last() {
        const Project& p = project();
        return p.objects[p.objectCount - 1];
    }
};

TEST(PaletteWindowGui, AfterStartUp) {
    Editor e;
    EXPECT_TRUE(e.palette.isVisible());
    EXPECT_TRUE(e.palette.ListEnabled());
    EXPECT_EQ(e.palette.hint()->text(),
              QStringLiteral("Click an icon, then click the page.\nR: rotate   Esc: finish   F2: "
                             "edit value"));
    EXPECT_EQ(e.palette.Selection(), -1);
    EXPECT_TRUE(e.w.action(cmd::kPartsPalette)->isChecked());
    ASSERT_EQ(e.palette.list()->count(), kPaletteItemCount);
    EXPECT_EQ(e.palette.list()->item(4)->text(), QStringLiteral("Resistor"));
    EXPECT_EQ(e.palette.list()->iconSize(), QSize(72, 48) * e.palette.logicalDpiX() / 96);
    if (const char* shot = std::getenv("KES_PALETTE_SHOT")) {
        // Tall enough for all 35 icons at once.
        QListWidget* list = e.palette.list();
        const int rows = (kPaletteItemCount + 2) / 3;
        list->setFixedHeight(rows * list->gridSize().height() + 2 * list->frameWidth() + 4);
        e.palette.setFixedHeight(list->y() + list->height() + 8);
        QApplication::processEvents();
        e.palette.grab().save(QString::fromLocal8Bit(shot), "PNG");
    }
}

TEST(PaletteWindowGui, ClickedItemsArePlacedOnThePage) {
    Editor e;
    e.ClickItem(4);  // Resistor
    EXPECT_EQ(e.palette.Selection(), 4);
    EXPECT_TRUE(e.w.statusLabel()->text().contains(
        QStringLiteral("Place component (R rotates, Esc ends)")));
    EXPECT_TRUE(e.w.action(cmd::kPlaceComponent)->isChecked());
    e.ClickPage(5, 5);
    EXPECT_EQ(std::u16string(e.Last().reference), u"R1");
    EXPECT_EQ(std::u16string(e.Last().value), u"");
    EXPECT_EQ(e.palette.Selection(), 4) << "the placement goes on";

    e.ClickItem(12);  // VCC
    e.ClickPage(10, 5);
    EXPECT_EQ(std::u16string(e.Last().value), u"VCC");
    e.ClickItem(3);  // Label
    e.ClickPage(15, 5);
    EXPECT_EQ(std::u16string(e.Last().value), u"NET");

    QTest::keyClick(e.page(), Qt::Key_W);  // a key on the page moves the palette's selection
    QApplication::processEvents();
    EXPECT_EQ(e.palette.Selection(), 0);
    QTest::keyClick(e.page(), Qt::Key_S);
    QApplication::processEvents();
    EXPECT_EQ(e.palette.Selection(), -1);
    EXPECT_TRUE(e.dialogs.messages.empty());
}

// A click's press may reach the window manager after the pick has asked to activate the page, so
// the palette becomes active last. The keys still go to the page: R turns the preview and Esc
// ends the placement, with the palette left as it was. Once the page has had the keys, an
// activation of the palette is the user's and keeps them.
TEST(PaletteWindowGui, AClickedPickGivesThePageTheKeys) {
    Editor e;
    e.w.activateWindow();  // the press has not reached the window manager yet
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &e.w);
    e.ClickItem(13);             // VDD, so that R would also move the list's type-ahead
    e.palette.activateWindow();  // the window manager acts on the press now
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &e.w);
    ASSERT_TRUE(e.page()->hasFocus());
    EXPECT_EQ(e.page()->canvas->pending.rotation, 0u);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R);
    QApplication::processEvents();
    EXPECT_EQ(e.page()->canvas->pending.rotation, 1u) << "R turned the preview";
    EXPECT_EQ(e.palette.Selection(), 13);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(e.page()->canvas->placing) << "Esc ended the placement";
    EXPECT_TRUE(e.palette.isVisible());

    e.palette.activateWindow();  // the user's own visit to the palette
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &e.palette);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(e.palette.isVisible()) << "Esc in the palette hides it";
}

// A window manager places the main window only once it is shown: the palette goes beside the
// main window where it ended up, and a show asked for before waits for it.
TEST(PaletteWindowGui, PlacedBesideTheMainWindowOnceItIsOnScreen) {
    ScriptedDialogs dialogs;
    MainWindow w(dialogs);
    w.frame().Start();  // asks for the palette before the main window is shown
    PaletteWindow& palette = *w.palette();
    EXPECT_FALSE(palette.isVisible());
    EXPECT_TRUE(w.PaletteVisible());
    w.move(180, 120);  // where the window manager puts it
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(palette.isVisible());
    EXPECT_TRUE(w.action(cmd::kPartsPalette)->isChecked());
    // Within the frames' few pixels, which this platform adds once a window is on screen.
    const QRect owner = w.frameGeometry();
    const QRect own = palette.frameGeometry();
    const QRect work = w.screen()->availableGeometry();
    const WindowRect at =
        PalettePosition({owner.x(), owner.y(), owner.width(), owner.height()}, own.width(),
                        own.height(), {work.x(), work.y(), work.width(), work.height()});
    EXPECT_NEAR(own.x(), at.x, 4);
    EXPECT_NEAR(own.y(), at.y, 4);
    EXPECT_NEAR(own.y(), owner.y() + 80, 4);

    // Placed once: the main window moved by the user leaves the palette where it is.
    const QPoint placed = palette.pos();
    w.move(60, 40);
    QApplication::processEvents();
    EXPECT_EQ(palette.pos(), placed);
    w.frame().state().modified = false;
}

TEST(PaletteWindowGui, FollowsThePagesAndComesBackWhereItWas) {
    Editor e;
    e.w.Command(cmd::kCloseAll);
    QApplication::processEvents();
    EXPECT_FALSE(e.palette.ListEnabled());
    EXPECT_EQ(e.palette.hint()->text(),
              QStringLiteral("Create or open a schematic page\nto place components."));

    const QPoint place = e.palette.pos();
    e.palette.close();  // the close box hides it
    QApplication::processEvents();
    EXPECT_FALSE(e.palette.isVisible());
    EXPECT_FALSE(e.w.action(cmd::kPartsPalette)->isChecked());
    e.w.action(cmd::kPartsPalette)->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(e.palette.isVisible());
    EXPECT_EQ(e.palette.pos(), place);
    EXPECT_EQ(e.palette.list()->count(), kPaletteItemCount);
    EXPECT_TRUE(e.w.action(cmd::kPartsPalette)->isChecked());

    // Esc hides it too; the Symbol Palette shows it.
    QTest::keyClick(e.palette.list(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(e.palette.isVisible());
    e.w.action(cmd::kSymbolPalette)->trigger();
    EXPECT_TRUE(e.palette.isVisible());
}

TEST(PaletteWindowGui, EnterAndSpaceArmTheSelectedItem) {
    Editor e;
    QListWidget* list = e.palette.list();
    QTest::keyClick(list, Qt::Key_Return);  // nothing selected: nothing happens
    EXPECT_EQ(e.page()->canvas->tool, cmd::kSelectTool);
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(e.page()->canvas->tool, cmd::kBusTool);
    list->setCurrentRow(7);
    QTest::keyClick(list, Qt::Key_Down);  // moving the selection arms nothing
    EXPECT_EQ(e.page()->canvas->tool, cmd::kBusTool);
}

}  // namespace
}  // namespace kes
