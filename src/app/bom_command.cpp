// Design > Bill of Materials: the parts of the open project written to a file the user chooses,
// with what the parts database knows of them.
#include <string>

#include "app/frame.h"
#include "app/message_text.h"
#include "bom/bom.h"
#include "platform/platform.h"

namespace kes {
namespace {

constexpr char16_t kCaption[] = u"Bill of Materials";
constexpr FileFilter kFilters[] = {{u"CSV file (*.csv)", u"csv"}, {u"JSON file (*.json)", u"json"}};

bool EndsWithFolded(const std::string& path, std::string_view suffix) {
    if (path.size() < suffix.size()) {
        return false;
    }
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = path[path.size() - suffix.size() + i];
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// The warnings counted by kind, for the status line: the file holds the lines, and the command
// line names each warning.
std::u16string WarningSummary(const Bom& bom) {
    size_t counts[4] = {};
    for (const BomWarning& w : bom.warnings) {
        ++counts[static_cast<size_t>(w.kind)];
    }
    std::u16string text;
    auto add = [&text](size_t n, std::u16string_view what) {
        if (n > 0) {
            text += (text.empty() ? u"" : u", ") + MessageNumber(n) + u" " + std::u16string(what);
        }
    };
    add(counts[size_t(BomWarningKind::Lifecycle)], u"nrnd, eol or obsolete");
    add(counts[size_t(BomWarningKind::NotInDatabase)], u"not in the parts database");
    add(counts[size_t(BomWarningKind::NoLink)], u"without a part");
    if (counts[size_t(BomWarningKind::NoDatabase)] > 0) {
        text += (text.empty() ? u"" : u", ") + std::u16string(u"parts database not read");
    }
    return text;
}

}  // namespace

void Frame::BillOfMaterialsCommand() {
    if (!state_->projectOpen) {
        return;
    }
    FilteredFileChoice choice;
    std::string path;
    if (!ChooseOutputFile(kCaption, kFilters, choice, path)) {
        return;
    }
    // The name's own extension says the format where it names one of the dialog's; otherwise
    // the filter chosen does.
    BomFormat format = choice.filter == 1 ? BomFormat::Json : BomFormat::Csv;
    if (EndsWithFolded(path, ".json")) {
        format = BomFormat::Json;
    } else if (EndsWithFolded(path, ".csv")) {
        format = BomFormat::Csv;
    }
    if (path == "-") {
        path = "./-";  // a file of that name, never the program's standard output
    }
    std::string reason;
    platform::Utf16ToUtf8(partsUnavailableReason_, reason);
    const Bom bom = BuildBom(state_->project, *CurrentCircuit(),
                             state_->partsDbConnected ? &state_->partsDb : nullptr, reason);
    std::string error;
    if (!WriteBomFile(bom, format, path, ProtectedFiles(), true, error)) {
        std::u16string cause = ShownName(MessageText(error));
        if (!cause.empty() && cause[0] >= u'a' && cause[0] <= u'z') {
            cause[0] = char16_t(cause[0] - u'a' + u'A');
        }
        ShowError(u"The bill of materials could not be written to \"" + ShownName(choice.path) +
                      u"\".\n\n" + cause + u".",
                  kCaption);
        return;
    }
    statusNote_ = u"Bill of materials written: " + MessageNumber(bom.lines.size()) + u" lines, " +
                  MessageNumber(bom.components) + u" components";
    const std::u16string warnings = WarningSummary(bom);
    if (!warnings.empty()) {
        statusNote_ += u"; warnings: " + warnings;
    }
}

}  // namespace kes
