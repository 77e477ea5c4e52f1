/*
 * Builds Qt message boxes and file dialogs from the application's request structs and runs them
 * for QtDialogs, turning Qt's results back into the application's answer types. Each Make function
 * only configures and returns an owned dialog. The QtDialogs methods run it with exec and read the
 * outcome, most file choices through Chosen. The editor's own dialogs run through Run, which
 * points owner_ at the running dialog for as long as it is open, so anything it asks for meanwhile
 * opens over it. The parts dialogs share RunPicking, which copies the picked row out only when a
 * part was placed.
 */
#include "qt/qt_dialogs.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "canvas/canvas_print.h"
#include "qt/dialogs.h"
#include "qt/parts_dialogs.h"
#include "qt/print_devices.h"
#include "qt/simulation_dialogs.h"
#include "qt/text.h"

namespace kes {
namespace {

const QString kProjectFilter = QStringLiteral("Kestrine project (*.kschm)");

// Runs the dialog modally. A rejected dialog and an accepted one with no selected file both count
// as Cancelled; otherwise the first selected file is the choice.
FileChoice Chosen(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {FileChoice::Cancelled, {}};
    }
    return {FileChoice::Chosen, FromQString(dialog.selectedFiles().first())};
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const Message& message, QWidget* owner) {
    // Any icon value other than the three named ones gets no icon.
    const QMessageBox::Icon icon = message.icon == MessageIcon::Information
                                       ? QMessageBox::Information
                                   : message.icon == MessageIcon::Error    ? QMessageBox::Critical
                                   : message.icon == MessageIcon::Question ? QMessageBox::Question
                                                                           : QMessageBox::NoIcon;
    // Any button set other than Ok and RestoreDiscardNotNow gets Yes, No and Cancel below.
    const bool ok = message.buttons == MessageButtons::Ok;
    // The recovery question needs its own labels, so its buttons are added by hand and tagged with
    // object names. ShowMessage tells the clicked one by those names, not by a standard button
    // code.
    if (message.buttons == MessageButtons::RestoreDiscardNotNow) {
        auto box =
            std::make_unique<QMessageBox>(icon, ToQString(message.caption), ToQString(message.text),
                                          QMessageBox::NoButton, owner);
        box->setTextFormat(Qt::PlainText);
        QPushButton* restore = box->addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
        restore->setObjectName(QStringLiteral("restore"));
        box->addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole)
            ->setObjectName(QStringLiteral("discard"));
        QPushButton* notNow = box->addButton(QStringLiteral("&Not Now"), QMessageBox::RejectRole);
        notNow->setObjectName(QStringLiteral("notNow"));
        // Enter restores and Esc means Not Now, so no keyboard dismissal can discard.
        box->setDefaultButton(restore);
        box->setEscapeButton(notNow);
        return box;
    }
    auto box = std::make_unique<QMessageBox>(
        icon, ToQString(message.caption), ToQString(message.text),
        ok ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
    // Messages carry file names and database texts: shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    // For the three-button box, the message's default answer picks the default button, where
    // anything but No or Cancel means Yes. Esc answers Cancel.
    if (!ok) {
        box->setDefaultButton(message.defaultAnswer == MessageAnswer::No       ? QMessageBox::No
                              : message.defaultAnswer == MessageAnswer::Cancel ? QMessageBox::Cancel
                                                                               : QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
    }
    return box;
}

std::unique_ptr<QFileDialog> MakeOpenProjectDialog(QWidget* owner) {
    auto dialog = std::make_unique<QFileDialog>(owner, QStringLiteral("Open Project"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(kProjectFilter);
    return dialog;
}

std::unique_ptr<QFileDialog> MakeSaveProjectDialog(std::u16string_view initialPath,
                                                   QWidget* owner) {
    auto dialog = std::make_unique<QFileDialog>(owner, QStringLiteral("Save Project As"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(kProjectFilter);
    dialog->setDefaultSuffix(QStringLiteral("kschm"));
    // False keeps Qt's prompt before an existing file is overwritten.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    // An empty path selects nothing, so the dialog starts without a suggested name.
    if (!initialPath.empty()) {
        dialog->selectFile(ToQString(initialPath));
    }
    return dialog;
}

std::unique_ptr<QFileDialog> MakePdfFileDialog(std::u16string_view suggestedName, QWidget* owner) {
    auto dialog = std::make_unique<QFileDialog>(owner, QStringLiteral("Print Page to PDF"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PDF document (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    // The suggested name is selected even when it is empty.
    dialog->selectFile(ToQString(suggestedName));
    return dialog;
}

std::unique_ptr<QFileDialog> MakeFileToWriteDialog(std::u16string_view caption,
                                                   std::span<const FileFilter> filters,
                                                   std::u16string_view suggestedName,
                                                   QWidget* owner) {
    auto dialog = std::make_unique<QFileDialog>(owner, ToQString(caption));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList labels;
    for (const FileFilter& f : filters) {
        labels << ToQString(f.label);
    }
    dialog->setNameFilters(labels);
    // With no filters, no default suffix is set, so a bare typed name gets no extension.
    if (!filters.empty()) {
        dialog->selectNameFilter(labels.first());
        dialog->setDefaultSuffix(ToQString(filters[0].suffix));
    }
    // The extension added to a bare name follows the filter the user picks.
    std::vector<QString> suffixes;
    // suffixes[i] belongs to labels[i]; the lambda below relies on that shared index.
    for (const FileFilter& f : filters) {
        suffixes.push_back(ToQString(f.suffix));
    }
    QFileDialog* d = dialog.get();
    // The lambda holds its own copies of labels and suffixes, so it outlives this function, and
    // the dialog is its context, so the connection ends with the dialog. For example, with filters
    // "Netlist (*.net)"/"net" and "CSV (*.csv)"/"csv", picking the second label finds index 1 and
    // sets "csv".
    QObject::connect(d, &QFileDialog::filterSelected, d, [d, labels, suffixes](const QString& f) {
        const qsizetype i = labels.indexOf(f);
        // A filter text that is not among the labels leaves the suffix as it was.
        if (i >= 0) {
            d->setDefaultSuffix(suffixes[size_t(i)]);
        }
    });
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->selectFile(ToQString(suggestedName));
    return dialog;
}

MessageAnswer QtDialogs::ShowMessage(const Message& message) {
    const auto box = MakeMessageBox(message, owner_);
    if (message.buttons == MessageButtons::RestoreDiscardNotNow) {
        box->exec();
        // With no clicked button recorded, the empty name falls through to NotNow, the same answer
        // as Esc.
        const QString name = box->clickedButton() ? box->clickedButton()->objectName() : QString();
        return name == QStringLiteral("restore")   ? MessageAnswer::Restore
               : name == QStringLiteral("discard") ? MessageAnswer::Discard
                                                   : MessageAnswer::NotNow;
    }
    switch (box->exec()) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        // An Ok box answers Ok for any result code; a three-button box answers Cancel for an
        // unknown code.
        default:
            return message.buttons == MessageButtons::Ok ? MessageAnswer::Ok
                                                         : MessageAnswer::Cancel;
    }
}

FileChoice QtDialogs::ChooseFileToOpen() {
    return Chosen(*MakeOpenProjectDialog(owner_));
}

FileChoice QtDialogs::ChooseFileToSave(std::u16string_view initialPath) {
    return Chosen(*MakeSaveProjectDialog(initialPath, owner_));
}

PrinterChoice QtDialogs::ChoosePrinter() {
    // The printer stays owned here while the dialog only points at it. It moves into the device
    // only on acceptance and is destroyed on cancel.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(ToQString(kPrintDocumentName));
    // One sheet of the page: no page ranges, no selection; copies are the printer's business.
    QPrintDialog dialog(printer.get(), owner_);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) {
        return {PrinterChoice::Cancelled, nullptr};
    }
    return {PrinterChoice::Chosen, MakePrinterDevice(std::move(printer))};
}

FileChoice QtDialogs::ChoosePdfFile(std::u16string_view suggestedName) {
    return Chosen(*MakePdfFileDialog(suggestedName, owner_));
}

FilteredFileChoice QtDialogs::ChooseFileToWrite(std::u16string_view caption,
                                                std::span<const FileFilter> filters,
                                                std::u16string_view suggestedName) {
    const auto dialog = MakeFileToWriteDialog(caption, filters, suggestedName, owner_);
    // The dialog is kept alive past Chosen so its last selected filter can still be read.
    const FileChoice file = Chosen(*dialog);
    // Built like the labels in MakeFileToWriteDialog, so an index here is an index into filters.
    QStringList labels;
    for (const FileFilter& f : filters) {
        labels << ToQString(f.label);
    }
    const qsizetype filter = labels.indexOf(dialog->selectedNameFilter());
    // The filter index is returned even on cancel. An unmatched filter, or an empty filter list
    // (indexOf gives -1), yields 0.
    return {file.status, file.path, filter < 0 ? 0 : size_t(filter)};
}

int QtDialogs::RunOpenPage(const std::vector<std::u16string>& lines) {
    OpenPageDialog dialog(lines, owner_);
    // -1 means cancelled; otherwise the dialog's chosen line is returned.
    return dialog.exec() == QDialog::Accepted ? dialog.chosenLine() : -1;
}

int QtDialogs::RunWindowList(const std::vector<std::u16string>& titles, int active) {
    // A negative active index becomes 0 before it reaches the dialog.
    OpenPageDialog dialog(titles, owner_, QStringLiteral("Select Window"), std::max(active, 0));
    return dialog.exec() == QDialog::Accepted ? dialog.chosenLine() : -1;
}

bool QtDialogs::RunPageProperties(std::u16string& name) {
    PagePropertiesDialog dialog(name, *this, owner_);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // name is written back only on acceptance; a cancel leaves the caller's text untouched.
    name = dialog.name();
    return true;
}

bool QtDialogs::RunObjectDialog(SchematicObject& record, bool placing, ObjectDialogLink* link) {
    ObjectDialog dialog(record, placing, *this, owner_, link);
    // Choose... opens Find Part over this dialog.
    if (Run(dialog) != QDialog::Accepted) {
        return false;
    }
    // The record, and the link when one was given, change only on acceptance.
    record = dialog.record();
    if (link != nullptr) {
        *link = dialog.link();
    }
    return true;
}

}  // namespace kes

namespace kes {

int QtDialogs::Run(QDialog& dialog) {
    // The previous owner is restored after exec, so nested runs unwind in order. For example,
    // owner_ goes main window → object dialog → Find Part dialog, then back to the object dialog
    // and then to the main window.
    QWidget* const previous = owner_;
    owner_ = &dialog;
    const int result = dialog.exec();
    owner_ = previous;
    return result;
}

namespace {

// Passes the result through unchanged; the row is copied only for kPartsDialogPlaced with a
// non-null destination.
int RunPicking(PartsDialog& dialog, int result, PartRow* picked) {
    if (result == kPartsDialogPlaced && picked != nullptr) {
        *picked = dialog.picked();
    }
    return result;
}

}  // namespace

int QtDialogs::RunPartsList(PartsDb& db, PartRow* placed) {
    // A null placed opens the list for browsing; a destination opens it for placing.
    PartsDialog dialog(db, false, owner_, placed ? PartsDialogUse::Place : PartsDialogUse::Browse);
    return RunPicking(dialog, Run(dialog), placed);
}

int QtDialogs::RunFindPart(PartsDb& db, PartRow* placed) {
    PartsDialog dialog(db, true, owner_, placed ? PartsDialogUse::Place : PartsDialogUse::Browse);
    return RunPicking(dialog, Run(dialog), placed);
}

bool QtDialogs::ChoosePart(PartsDb& db, PartRow& chosen) {
    PartsDialog dialog(db, true, owner_, PartsDialogUse::Choose);
    // True only when the dialog ends with kPartsDialogPlaced; otherwise chosen is left as it was.
    return RunPicking(dialog, Run(dialog), &chosen) == kPartsDialogPlaced;
}

int QtDialogs::RunPartLibrary(PartsDb& db) {
    PartLibraryDialog dialog(db, *this, owner_);
    return Run(dialog);
}

bool QtDialogs::RunSimulationSetup(SimulationSetupForm& form, SimulationSetup& setup) {
    SimulationSetupDialog dialog(form, owner_);
    // form and setup are overwritten only when the dialog was accepted.
    if (Run(dialog) != QDialog::Accepted) {
        return false;
    }
    form = dialog.form();
    setup = dialog.setup();
    return true;
}

void QtDialogs::RunComponentModels(ComponentModels& models) {
    ComponentModelsDialog dialog(models, owner_);
    // The result is ignored, because the dialog changes models directly through its reference.
    Run(dialog);
}

}  // namespace kes
