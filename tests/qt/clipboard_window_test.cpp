// Cut, Copy and Paste in the real main window, offscreen: the keys reach the frame, the system
// clipboard carries the objects with their text list, and a paste follows the pointer until a
// click drops it, on another page and in another project.
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "document/atomic_save.h"
#include "document/clipboard.h"
#include "qt/started_editor.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

struct Editor : StartedEditor {
    Editor() { QGuiApplication::clipboard()->clear(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        QTest::keyClick(page(), key, m);
        QApplication::processEvents();
    }
    // A wire, a resistor R1 and a label on the first page.
    void Draw() {
        Append(project(), Wire(1, 1, 0, 0, 6, 0));
        Append(project(), Component(2, 1, 3, 4, 0, u"R1", u"10k"));
        Append(project(), Label(3, 1, 6, 0, u"OUT"));
        page()->update();
    }
    bool PasteEnabled() {
        QApplication::processEvents();
        return w.action(cmd::kPaste)->isEnabled();
    }
};

TEST(ClipboardGui, CopyOnOnePagePasteOnAnother) {
    Editor app;
    app.Draw();
    EXPECT_FALSE(app.PasteEnabled());
    app.Key(Qt::Key_A);
    ASSERT_EQ(app.page()->canvas->selectionCount, 3u);
    EXPECT_TRUE(app.w.action(cmd::kCopy)->isEnabled());
    app.Key(Qt::Key_C);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("application/x-kestrine-objects")));
    EXPECT_EQ(mime->text(), QStringLiteral("Reference\tValue\tType\nR1\t10k\tResistor\n\tOUT\tNet "
                                           "label\n"));
    EXPECT_TRUE(app.PasteEnabled());

    app.Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(app.page()->pageId, 2u);
    app.Key(Qt::Key_V);
    EXPECT_TRUE(
        app.w.statusLabel()->text().contains(QStringLiteral("Paste (R rotates, Esc ends)")));
    QTest::mouseMove(app.page(), app.At(10, 10));
    app.Key(Qt::Key_R, {});
    app.Click(10, 10);
    ASSERT_EQ(app.project().objectCount, 6u);
    const SchematicObject& wire = app.project().objects[3];
    EXPECT_EQ(wire.pageId, 2u);
    // Turned a quarter about the anchor: the wire from (10, 10) runs down.
    EXPECT_EQ((std::array<int32_t, 4>{wire.x1, wire.y1, wire.x2, wire.y2}),
              (std::array<int32_t, 4>{10, 10, 10, 16}));
    EXPECT_EQ(std::u16string(app.project().objects[4].reference), u"R2");
    EXPECT_TRUE(app.w.action(cmd::kUndo)->isEnabled());
    app.Key(Qt::Key_Z);
    EXPECT_EQ(app.project().objectCount, 3u) << "the paste is one undo step";

    // Esc cancels a paste and changes nothing.
    app.Key(Qt::Key_V);
    app.Key(Qt::Key_Escape, {});
    app.Click(12, 12);
    EXPECT_EQ(app.project().objectCount, 3u);
}

TEST(ClipboardGui, CutIsOneUndoStep) {
    Editor app;
    app.Draw();
    app.Key(Qt::Key_A);
    app.Key(Qt::Key_X);
    EXPECT_EQ(app.project().objectCount, 0u);
    EXPECT_TRUE(app.PasteEnabled());
    app.Key(Qt::Key_Z);
    EXPECT_EQ(app.project().objectCount, 3u);
}

TEST(ClipboardGui, CopyInOneProjectPasteInAnother) {
    TempDir dir;
    auto other = NewProject(1);
    Append(*other, Component(1, 1, 0, 0, 0, u"R1"));
    char16_t message[512];
    ASSERT_TRUE(SaveProjectAtomically(Wide(dir.File("b.kschm")).c_str(), *other, message, 512));

    Editor app;
    app.Draw();
    app.Key(Qt::Key_A);
    app.Key(Qt::Key_C);
    app.dialogs.openChoices.push_back(ChooseFile(dir.File("b.kschm")));
    app.dialogs.answers.push_back(MessageAnswer::No);  // the untitled project is not kept
    app.Key(Qt::Key_O);
    ASSERT_EQ(app.project().objectCount, 1u) << "the other project is open";
    ASSERT_NE(app.page(), nullptr);
    EXPECT_TRUE(app.PasteEnabled());
    app.Key(Qt::Key_V);
    QTest::mouseMove(app.page(), app.At(20, 5));
    app.Click(20, 5);
    ASSERT_EQ(app.project().objectCount, 4u);
    EXPECT_EQ(app.project().objects[1].x1, 20);
    EXPECT_EQ(std::u16string(app.project().objects[2].reference), u"R2");
    EXPECT_EQ(std::u16string(app.project().objects[3].value), u"OUT");
}

// Another program's data under the editor's type is outside input: refused with a message.
TEST(ClipboardGui, ForeignDataIsRefused) {
    Editor app;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-kestrine-objects"), QByteArray("KSCB\x01"));
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(app.PasteEnabled());
    app.Key(Qt::Key_V);
    ASSERT_EQ(app.dialogs.messages.size(), 1u);
    EXPECT_EQ(app.dialogs.messages[0].text,
              u"The clipboard's contents cannot be pasted: it is cut off in its header.");
    EXPECT_EQ(app.page()->canvas->gesture, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("plain text"));
    EXPECT_FALSE(app.PasteEnabled());
}

}  // namespace
}  // namespace kes
