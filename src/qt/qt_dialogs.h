// The dialogs port on the window system: message boxes, file dialogs and the editor's own
// dialogs, each run modally over the owner window. The functions that build the dialogs are
// apart from running them, so each can be checked as an object.
#pragma once

#include <QFileDialog>
#include <QMessageBox>

#include <memory>

#include "app/dialogs.h"

namespace kes {

std::unique_ptr<QMessageBox> MakeMessageBox(const Message& message, QWidget* owner);
std::unique_ptr<QFileDialog> MakeOpenProjectDialog(QWidget* owner);
std::unique_ptr<QFileDialog> MakeSaveProjectDialog(std::u16string_view initialPath, QWidget* owner);
// A save dialog with the filters (the first selected); a name typed without an extension gets
// the one of the filter selected when the dialog closes.
std::unique_ptr<QFileDialog> MakeFileToWriteDialog(std::u16string_view caption,
                                                   std::span<const FileFilter> filters,
                                                   std::u16string_view suggestedName,
                                                   QWidget* owner);

class QtDialogs final : public Dialogs {
  public:
    // owner: the window the dialogs belong to; set once the main window exists.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    MessageAnswer ShowMessage(const Message& message) override;
    FileChoice ChooseFileToOpen() override;
    FileChoice ChooseFileToSave(std::u16string_view initialPath) override;
    int RunOpenPage(const std::vector<std::u16string>& lines) override;
    int RunWindowList(const std::vector<std::u16string>& titles, int active) override;
    bool RunPageProperties(std::u16string& name) override;
    bool RunObjectDialog(SchematicObject& record, bool placing, ObjectDialogLink* link) override;
    PrinterChoice ChoosePrinter() override;
    FileChoice ChoosePdfFile(std::u16string_view suggestedName) override;
    FilteredFileChoice ChooseFileToWrite(std::u16string_view caption,
                                         std::span<const FileFilter> filters,
                                         std::u16string_view suggestedName) override;
    int RunPartsList(PartsDb& db, PartRow* placed) override;
    int RunFindPart(PartsDb& db, PartRow* placed) override;
    int RunPartLibrary(PartsDb& db) override;
    bool ChoosePart(PartsDb& db, PartRow& chosen) override;
    bool RunSimulationSetup(SimulationSetupForm& form, SimulationSetup& setup) override;
    void RunComponentModels(ComponentModels& models) override;

  private:
    // Runs dialog modally; what it asks meanwhile belongs to it.
    int Run(QDialog& dialog);

    QWidget* owner_ = nullptr;
};

}  // namespace kes
