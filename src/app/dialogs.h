// Every modal question the editor asks: message boxes, file choice and its own dialogs. The frame
// and the page windows ask through this port; the program gives it the window system's dialogs,
// tests give it a script.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/simulation_command.h"
#include "canvas/object_dialog.h"
#include "canvas/print_device.h"
#include "document/project.h"
#include "partsdb/parts_browser.h"
#include "partsdb/partsdb.h"

namespace kes {

enum class MessageIcon { None, Information, Error, Question };
// RestoreDiscardNotNow: the start-up question about recovery copies; Esc answers Not Now.
enum class MessageButtons { Ok, YesNoCancel, RestoreDiscardNotNow };
enum class MessageAnswer { Ok, Yes, No, Cancel, Restore, Discard, NotNow };

struct Message {
    std::u16string_view text;
    std::u16string_view caption;
    MessageIcon icon;
    MessageButtons buttons;
    // The button that Enter presses; Esc answers Cancel where there is one.
    MessageAnswer defaultAnswer;
};

// An OK box: the shape of every failure and notice.
inline Message OkMessage(std::u16string_view text, std::u16string_view caption, MessageIcon icon) {
    return {text, caption, icon, MessageButtons::Ok, MessageAnswer::Ok};
}

struct FileChoice {
    enum Status { Chosen, Cancelled, Failed } status;
    std::u16string path;
};

// One type of file a save dialog offers: its label and the extension it adds to a name that has
// none (without the dot).
struct FileFilter {
    std::u16string_view label;
    std::u16string_view suffix;
};

struct FilteredFileChoice {
    FileChoice::Status status;
    std::u16string path;
    size_t filter;  // the index of the filter chosen
};

// What a parts dialog gives when Place closed it.
inline constexpr int kPartsDialogPlaced = 2;

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer ShowMessage(const Message& message) = 0;
    // The project file to open, or to save to (initialPath suggested when not empty).
    virtual FileChoice ChooseFileToOpen() = 0;
    virtual FileChoice ChooseFileToSave(std::u16string_view initialPath) = 0;
    // Open Page: the line chosen, or -1 when cancelled.
    virtual int RunOpenPage(const std::vector<std::u16string>& lines) = 0;
    // The list of all page windows (the Window menu's last line): the index chosen, or -1.
    virtual int RunWindowList(const std::vector<std::u16string>& titles, int active) = 0;
    // Page Properties: true when OK closed it with a name that CheckPageName passed (name then
    // holds it, trailing spaces removed).
    virtual bool RunPageProperties(std::u16string& name) = 0;
    // The object dialog on record: true (and record updated) when confirmed with OK. With link
    // (a component being edited) it shows the part link with Choose... and Clear, and OK leaves
    // the link chosen in link->link; Cancel leaves it as it was.
    virtual bool RunObjectDialog(SchematicObject& record, bool placing, ObjectDialogLink* link) = 0;
    // The print dialog: a printer with its settings (page ranges and selection not offered).
    virtual PrinterChoice ChoosePrinter() = 0;
    // The PDF file to print to (suggestedName offered).
    virtual FileChoice ChoosePdfFile(std::u16string_view suggestedName) = 0;
    // A file to write under the caption, with the filters offered (the first one chosen at the
    // start) and suggestedName; the overwrite question is the dialog's.
    virtual FilteredFileChoice ChooseFileToWrite(std::u16string_view caption,
                                                 std::span<const FileFilter> filters,
                                                 std::u16string_view suggestedName) = 0;
    // The parts dialogs on an available database; each gives the button that closed it. With
    // placed, the parts list and Find Part offer Place (a double-click on a row places too):
    // closed that way they give kPartsDialogPlaced with the row in *placed.
    virtual int RunPartsList(PartsDb& db, PartRow* placed) = 0;
    virtual int RunFindPart(PartsDb& db, PartRow* placed) = 0;
    virtual int RunPartLibrary(PartsDb& db) = 0;
    // Find Part to choose the part of a link: true with the row chosen by OK or a double-click.
    virtual bool ChoosePart(PartsDb& db, PartRow& chosen) = 0;
    // Simulation Setup, opened on form's analysis: true when OK closed it with parameters that
    // ReadSetupForm accepted (setup then holds them); a refusal is shown and the dialog stays.
    virtual bool RunSimulationSetup(SimulationSetupForm& form, SimulationSetup& setup) = 0;
    // Manage Component Models: each change the user makes goes to models at once.
    virtual void RunComponentModels(ComponentModels& models) = 0;
};

// The file name offered for a PDF of the project: its own name with ".pdf", or "Untitled.pdf".
std::u16string PdfFileSuggestion(std::u16string_view projectPath);
// The same with another extension (without the dot).
std::u16string FileSuggestion(std::u16string_view projectPath, std::u16string_view extension);
// What a file written from the project (a netlist, a bill of materials) is offered as: that name
// in the project's own folder, so that the dialog opens there; a project not saved yet gives the
// bare name.
std::u16string OutputFileSuggestion(std::u16string_view projectPath, std::u16string_view extension);

// Checks a page name typed into Page Properties: gives the message to show, or nullptr when the
// name is good. Trailing spaces are taken off text in place.
const char16_t* CheckPageName(std::u16string& text);

}  // namespace kes
