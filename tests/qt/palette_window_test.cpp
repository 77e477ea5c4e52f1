// The parts palette in the real window, offscreen: it follows the page and arms what is clicked.
#include "qt/palette_window.h"

#include <QApplication>
#include <QMdiSubWindow>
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
