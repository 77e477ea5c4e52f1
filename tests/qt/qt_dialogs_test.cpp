// The window system's dialogs as objects: built as the editor shows them, checked without
// running them.
#include "qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// The open dialog is built but never run, so its properties are read straight from the object; it
// must accept only an existing file and offer exactly one filter, the project one.
TEST(QtDialogs, OpenProjectDialog) {
    const auto dialog = MakeOpenProjectDialog(nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Kestrine project (*.kschm)")});
}

TEST(QtDialogs, SaveProjectDialog) {
    TempDir dir;
    // The folder name holds a space and is made on disk before the dialog is built; the directory
    // check below compares against this exact string, so the dialog must not alter it.
    const QString folder = QString::fromStdString(dir.File("some where"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/circuit.kschm");
    // The full path goes in as UTF-16; the dialog is expected to split it into its start folder
    // and its preselected file name.
    const auto dialog = MakeSaveProjectDialog(path.toStdU16String(), nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Kestrine project (*.kschm)")});
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("kschm"));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite))
        << "asks before overwriting";
    EXPECT_EQ(dialog->directory().absolutePath(), folder);
    EXPECT_EQ(dialog->selectedFiles().value(0), path);

    // With an empty path there is no folder or name to preselect, yet the default suffix must
    // still be set so that a bare typed name gets the project extension.
    const auto untitled = MakeSaveProjectDialog(u"", nullptr);
    EXPECT_EQ(untitled->defaultSuffix(), QStringLiteral("kschm"));
}

// Create Netlist's dialog: the filters offered, the first chosen; a bare name gets the
// extension of the filter chosen last.
TEST(QtDialogs, FileToWriteDialog) {
    // Each FileFilter pairs the label shown in the dialog with the suffix that a bare file name
    // takes while that label is the chosen filter.
    const FileFilter filters[] = {{u"SPICE netlist (*.cir)", u"cir"},
                                  {u"PCB netlist (*.net)", u"net"}};
    const auto dialog = MakeFileToWriteDialog(u"Create Netlist", filters, u"amp.cir", nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create Netlist"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("SPICE netlist (*.cir)"),
                                                  QStringLiteral("PCB netlist (*.net)")}));
    // Before any switch, the first filter is chosen and its suffix, "cir", is the default.
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("SPICE netlist (*.cir)"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("cir"));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // Only the end of the selected path is checked: the initial name "amp.cir" carries no folder,
    // so the folder the dialog starts in is not fixed by this test.
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/amp.cir")));
    // Emitting the signal directly stands in for the user picking the second filter; the default
    // suffix must follow it to "net".
    emit dialog->filterSelected(QStringLiteral("PCB netlist (*.net)"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("net"));
}

TEST(QtDialogs, MessageBoxes) {
    // One row of the table: the message fed in, and the icon, buttons and default button the box
    // must show for it.
    struct Case {
        Message message;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;  // NoButton: none set
    };
    const Case cases[] = {
        {OkMessage(u"Failed.", u"Save Project", MessageIcon::Error), QMessageBox::Critical,
         QMessageBox::Ok, QMessageBox::NoButton},
        {OkMessage(u"Note.", u"Kestrine", MessageIcon::Information), QMessageBox::Information,
         QMessageBox::Ok, QMessageBox::NoButton},
        {OkMessage(u"Open a page.", u"Page Properties", MessageIcon::None), QMessageBox::NoIcon,
         QMessageBox::Ok, QMessageBox::NoButton},
        {{u"Save changes to the current project?", u"Kestrine", MessageIcon::Question,
          MessageButtons::YesNoCancel, MessageAnswer::Yes},
         QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Yes},
        // A file name that looks like markup is shown as it is.
        {OkMessage(u"Cannot open <b>x</b>.kschm", u"Open Project", MessageIcon::Error),
         QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton},
    };
    for (const Case& c : cases) {
        const auto box = MakeMessageBox(c.message, nullptr);
        // The message text is converted using its explicit size, so no terminator is assumed; the
        // result is compared with the box's text.
        const QString text = QString::fromUtf16(c.message.text.data(), c.message.text.size());
        EXPECT_EQ(box->text(), text);
        // Every case must be plain text, not only the markup one, so that a message's characters
        // are never interpreted.
        EXPECT_EQ(box->textFormat(), Qt::PlainText) << text.toStdString();
        EXPECT_EQ(box->windowTitle().toStdU16String(), c.message.caption);
        EXPECT_EQ(box->icon(), c.icon) << text.toStdString();
        EXPECT_EQ(box->standardButtons(), c.buttons) << text.toStdString();
        // Only the Yes/No/Cancel case sets a default. For that case the default must be the box's
        // own Yes button, and Esc must map to its Cancel button.
        if (c.defaultButton != QMessageBox::NoButton) {
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel)) << "Esc cancels";
        }
    }
}

// The start-up question about recovery copies: Restore the default, Esc answers Not Now.
TEST(QtDialogs, RecoveryQuestionBox) {
    // Restore, Discard and Not Now are not standard buttons, so below they are looked up by object
    // name rather than through button().
    const Message question{u"Kestrine did not close normally.", u"Kestrine", MessageIcon::Question,
                           MessageButtons::RestoreDiscardNotNow, MessageAnswer::Restore};
    const auto box = MakeMessageBox(question, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    auto* restore = box->findChild<QPushButton*>(QStringLiteral("restore"));
    auto* discard = box->findChild<QPushButton*>(QStringLiteral("discard"));
    auto* notNow = box->findChild<QPushButton*>(QStringLiteral("notNow"));
    // If any name is missing, the test stops here, before the pointers are used.
    ASSERT_TRUE(restore && discard && notNow);
    // The '&' marks each button's mnemonic letter, so R, D and N each pick a distinct button.
    EXPECT_EQ(restore->text(), QStringLiteral("&Restore"));
    EXPECT_EQ(discard->text(), QStringLiteral("&Discard"));
    EXPECT_EQ(notNow->text(), QStringLiteral("&Not Now"));
    // Exactly three buttons: no standard button may be added beside the three named ones.
    EXPECT_EQ(box->buttons().size(), 3);
    EXPECT_EQ(box->defaultButton(), restore);
    EXPECT_EQ(box->escapeButton(), notNow);
}

}  // namespace
}  // namespace kes
