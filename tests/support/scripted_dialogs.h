// The dialogs port as a script: every question answers from a queue the test fills in advance,
// and every question is recorded so the test can check what was asked. An empty queue answers
// as the user's Cancel (or OK for a box that has nothing else).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace kes::test {

struct AskedMessage {
    std::u16string text, caption;
    MessageIcon icon;
    MessageButtons buttons;
    MessageAnswer defaultAnswer;
};

// What the object dialog is to do: OK with the symbol (-1 keeps the record's), reference and
// value typed, or Cancel. Before that, with a part link shown, the link's button to press:
// Choose... (which runs ChoosePart, answered from partPicks) or Clear.
struct ObjectDialogAnswer {
    bool ok;
    int symbol = -1;
    std::u16string reference, value;
    enum class LinkButton { None, Choose, Clear } linkButton = LinkButton::None;
};

class ScriptedDialogs : public Dialogs {
  public:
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

    // script
    std::deque<MessageAnswer> answers;
    std::deque<FileChoice> openChoices, saveChoices;
    std::deque<std::u16string> typedNames;  // Page Properties: names typed, each with OK
    std::deque<ObjectDialogAnswer> objectAnswers;
    std::deque<int> openPageAnswers, windowListAnswers;
    std::deque<PrinterChoice> printers;  // the print dialog's answers (empty: Cancel)
    std::deque<FileChoice> pdfChoices;
    std::deque<FilteredFileChoice> writeChoices;  // files to write (empty: Cancel)
    // The rows that Place (in Find Part and the parts list, when it is offered) and Choose's OK
    // pick, in turn; nothing or an empty queue closes the dialog without a pick.
    std::deque<std::optional<PartRow>> partPicks;
    // When set, runs in place of the script for Find Part ("find"), the parts list ("list") and
    // the choice of a link's part ("choose"), with placed null where nothing can be placed:
    // a test can run the real dialog here. Gives what the dialog gives.
    std::function<int(PartsDb&, const std::string& which, PartRow* placed)> onPartsDialog;
    // Simulation Setup: the forms as typed, each confirmed with OK; a refused one keeps the
    // dialog open for the next, and the dialog is cancelled once they run out.
    std::deque<SimulationSetupForm> setupForms;
    // Manage Component Models: the changes made in one run of the dialog, then Close.
    struct ModelEdit {
        size_t row;
        bool clear;  // Clear; otherwise the text is kept
        std::u16string text;
    };
    std::deque<ModelEdit> modelEdits;
    // A hook run when a message box is shown (to look at the program in that moment).
    std::function<void(const AskedMessage&)> onMessage;

    // record
    std::vector<AskedMessage> messages;
    std::vector<std::u16string> saveDialogInitial, openPageLines, windowListTitles;
    std::vector<std::u16string> pageNameProblems;
    std::vector<bool> objectDialogRuns;             // placing flag of each run
    std::vector<std::u16string> objectDialogLinks;  // each run's link line ("" without one)
    std::vector<std::string> partsDialogs;
    std::vector<std::u16string> pdfSuggestions;
    // Each file-to-write dialog: its caption, its filters' labels and the name suggested.
    struct WriteDialog {
        std::u16string caption;
        std::vector<std::u16string> filters;
        std::u16string suggestion;
    };
    std::vector<WriteDialog> writeDialogs;
    std::vector<SimulationSetupForm> setupShown;  // the form each setup dialog opened with
    std::vector<std::u16string> setupProblems;
    std::vector<ComponentModelRow> modelRows;   // the list as the last models dialog closed
    std::vector<std::u16string> modelReasons;   // refusals shown, in order
    std::vector<std::u16string> modelWarnings;  // what the simulator said of kept texts
    int printDialogs = 0;                       // "list", "find" or "library", in the order run
    int openDialogs = 0, windowListActive = -2;
};

// A chosen file, as a file dialog gives it.
FileChoice ChooseFile(const std::string& path);

}  // namespace kes::test
