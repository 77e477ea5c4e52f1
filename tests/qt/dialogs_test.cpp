// The editor's own dialogs as objects: shown without a modal loop, filled through their controls'
// ids and confirmed with their buttons; refusals go through the dialogs port.
#include "qt/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "canvas/object_dialog.h"
#include "support/scripted_dialogs.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// Looks up the dialog's child of type T whose objectName is the given id. When none matches, it
// records a non-fatal failure naming the id and returns null to the caller.
template <typename T>
T* Control(QWidget& dialog, const char* id) {
    T* control = dialog.findChild<T*>(QString::fromLatin1(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Clicks the push button with that id using the left mouse button, so the dialog's own click
// handling runs, including any refusal. In these tests the button found as "1" accepts and the one
// found as "2" rejects.
void Press(QWidget& dialog, const char* id) {
    QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton);
}

// The dialog is only shown, never exec'd. The button click ends it by setting result(), and
// chosenLine() reports the list row that was current at that moment.
TEST(OpenPageDialog, ChoosesALine) {
    OpenPageDialog dialog({u"1: Schematic Page 1", u"2: Power"}, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open Schematic Page"));
    auto* list = Control<QListWidget>(dialog, "3121");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(1);
    Press(dialog, "1");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenLine(), 1);

    // A cancelled dialog reports no line at all: -1, not the row that was current.
    OpenPageDialog cancelled({u"1: A"}, nullptr);
    cancelled.show();
    Press(cancelled, "2");
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.chosenLine(), -1);
}

// Refusals go to the ScriptedDialogs port instead of a real message box, so the test can read
// their text and caption.
TEST(PagePropertiesDialog, ReplacesTheSelectedNameAndRefusesBadOnes) {
    ScriptedDialogs messages;
    PagePropertiesDialog dialog(u"Schematic Page 1", messages, nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto* edit = Control<QLineEdit>(dialog, "3120");
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Schematic Page 1")) << "typing replaces it";
    EXPECT_EQ(edit->maxLength(), 127);

    // A name of spaces only counts as empty and is refused.
    edit->setText(QStringLiteral("   "));
    Press(dialog, "1");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, u"Enter a page name.");
    EXPECT_EQ(messages.messages[0].caption, u"Page Properties");
    EXPECT_TRUE(dialog.isVisible()) << "a refused name keeps the dialog open";

    // setText leaves the cursor after the three spaces, so typing gives "   Power  ". The accepted
    // name drops only the trailing spaces, which leaves "   Power".
    QTest::keyClicks(edit, QStringLiteral("Power  "));
    Press(dialog, "1");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.name(), u"   Power") << "only trailing spaces go";
    EXPECT_EQ(messages.messages.size(), 1u);
}

// The combo lists every symbol, and the chosen index becomes the record's symbol number.
TEST(ObjectDialog, PlacesAComponentAndRefusesAnEmptyLabel) {
    ScriptedDialogs messages;
    SchematicObject component{};
    component.id = component.pageId = 1;
    component.kind = static_cast<uint32_t>(ObjectKind::Component);
    ObjectDialog dialog(component, true, messages, nullptr);
    dialog.show();
    auto* symbols = Control<QComboBox>(dialog, "3130");
    ASSERT_EQ(symbols->count(), int(kSymbolCount));
    EXPECT_TRUE(symbols->isEnabled());
    symbols->setCurrentIndex(kCapacitor);
    Control<QLineEdit>(dialog, "3132")->setText(QStringLiteral("100n"));
    Press(dialog, "1");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.record().symbol, uint32_t(kCapacitor));
    EXPECT_EQ(std::u16string(dialog.record().value), u"100n");
    EXPECT_TRUE(messages.messages.empty());

    // The same port is reused, so a single message here proves that the component dialog raised
    // none.
    SchematicObject label{};
    label.id = label.pageId = 1;
    label.kind = static_cast<uint32_t>(ObjectKind::Label);
    ObjectDialog labelDialog(label, true, messages, nullptr);
    labelDialog.show();
    EXPECT_FALSE(Control<QComboBox>(labelDialog, "3130")->isEnabled());
    Control<QLineEdit>(labelDialog, "3132")->setText(QString());
    Press(labelDialog, "1");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, kObjectDialogRefusal);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(labelDialog.isVisible());
}

}  // namespace
}  // namespace kes
