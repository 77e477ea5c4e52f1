// Design > Create Netlist: the open project's nets written to a file the user chooses.
#include <string>

#include "app/frame.h"
#include "app/message_text.h"
#include "connectivity/connectivity.h"
#include "netlist/netlist.h"
#include "platform/platform.h"
#include "simulation/component_models.h"

namespace kes {
namespace {

// The same caption heads the Save dialog and every message this command shows.
constexpr char16_t kCaption[] = u"Create Netlist";
constexpr FileFilter kTextFilters[] = {{u"SPICE netlist (*.cir)", u"cir"},
                                       {u"PCB netlist (*.net)", u"net"},
                                       {u"JSON netlist (*.json)", u"json"}};
// Kept in step with kTextFilters, so the filter chosen at index i selects the format at index i.
constexpr NetlistFormat kTextFormats[] = {NetlistFormat::Spice, NetlistFormat::Pcb,
                                          NetlistFormat::Json};
constexpr FileFilter kDatabaseFilters[] = {{u"SQLite netlist (*.sqlite3 *.db)", u"sqlite3"}};
// The most components a message lists by name; the rest are counted.
constexpr size_t kListedComponents = 20;

// "cannot write NAME: CAUSE" as a sentence.
std::u16string Sentence(const std::string& error) {
    // The error is masked first, then an ASCII lowercase first letter is raised and a full stop
    // added. "cannot write x: denied" becomes "Cannot write x: denied.".
    std::u16string text = ShownName(MessageText(error));
    if (!text.empty() && text[0] >= u'a' && text[0] <= u'z') {
        text[0] = char16_t(text[0] - u'a' + u'A');
    }
    return text + u".";
}

}  // namespace

// The suggested name comes from the project path and the first filter's suffix. A cancel returns
// false silently, while a dialog failure or an unusable or empty UTF-8 name also shows an error.
// It returns true only with a non-empty UTF-8 path.
bool Frame::ChooseOutputFile(std::u16string_view caption, std::span<const FileFilter> filters,
                             FilteredFileChoice& choice, std::string& path) {
    const std::u16string_view projectPath(state_->projectPath,
                                          platform::TextLength(state_->projectPath, kPathUnits));
    choice = dialogs_.ChooseFileToWrite(caption, filters,
                                        OutputFileSuggestion(projectPath, filters[0].suffix));
    if (choice.status != FileChoice::Chosen) {
        if (choice.status == FileChoice::Failed) {
            ShowError(u"The Save dialog could not be opened.", caption);
        }
        return false;
    }
    if (!platform::Utf16ToUtf8(choice.path, path) || path.empty()) {
        ShowError(u"The file name cannot be used.", caption);
        return false;
    }
    return true;
}

void Frame::CreateNetlistCommand(bool database) {
    if (!state_->projectOpen) {
        return;
    }
    const std::span<const FileFilter> filters =
        database ? std::span<const FileFilter>(kDatabaseFilters) : kTextFilters;
    FilteredFileChoice choice;
    std::string path;
    if (!ChooseOutputFile(kCaption, filters, choice, path)) {
        return;
    }
    // The name's own extension says the format where it names one of the dialog's; otherwise
    // the filter chosen does.
    NetlistFormat format = NetlistFormat::Sqlite;
    if (!database) {
        NetlistFormat named;
        const bool known = NetlistFormatFromName(path, named) && named != NetlistFormat::Sqlite;
        // A name whose extension gives Sqlite is ignored here, so a text export never becomes a
        // database. A filter index of 3 or more falls back to the first text format.
        format = known ? named : kTextFormats[choice.filter < 3 ? choice.filter : 0];
    }
    if (path == "-") {
        path = "./-";  // a file of that name, never the program's standard output
    }
    NetlistReport report;
    std::string error;
    // The component models are built before writing and handed over by pointer. ProtectedFiles
    // adds the open project file and the parts database files.
    const std::vector<SpiceComponentModel> models = ComponentSpiceModels(state_->project);
    if (!WriteNetlistFile(state_->project, CurrentCircuit()->nets, format, path, ProtectedFiles(),
                          true, report, error, &models)) {
        ShowError(u"The netlist could not be written to \"" + ShownName(choice.path) + u"\".\n\n" +
                      Sentence(error),
                  kCaption);
        return;
    }
    // The status note changes only after a successful write. A failure leaves the previous note in
    // place.
    statusNote_ = u"Netlist written: " + MessageNumber(report.nets) + u" nets, " +
                  MessageNumber(report.components) + u" components";
    if (report.leftOut.empty()) {
        return;
    }
    statusNote_ += u", " + MessageNumber(report.leftOut.size()) + u" left out";
    std::u16string text = u"The SPICE netlist \"" + ShownName(choice.path) +
                          u"\" was written without these components:\n";
    // At most 20 components are named. With 23 left out, 20 lines are listed and then "... and 3
    // more".
    for (size_t i = 0; i < report.leftOut.size() && i < kListedComponents; ++i) {
        text += u'\n';
        text += ShownName(MessageText(report.leftOut[i].reference));
        text += u": ";
        text += ShownName(MessageText(report.leftOut[i].reason));
    }
    if (report.leftOut.size() > kListedComponents) {
        text += u"\n... and " + MessageNumber(report.leftOut.size() - kListedComponents) + u" more";
    }
    ShowNotice(text, kCaption, MessageIcon::Information);
}

}  // namespace kes
