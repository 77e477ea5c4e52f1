// The parts database's commands: connecting it at the start, Find Part, List Parts and Select
// Part Library, and placing a part chosen in them.
#include "app/frame.h"

#include "app/commands.h"
#include "app/frame_text.h"
#include "app/palette.h"
#include "canvas/canvas_input.h"
#include "partsdb/isql_home.h"
#include "partsdb/part_placement.h"
#include "partsdb/parts_browser.h"
#include "platform/platform.h"

namespace kes {

std::u16string Frame::ConnectPartsDatabase() {
    char home[kIsqlHomeBytes];
    const bool resolved = ResolveIsqlHome(home, sizeof home) != 0;
    state_->partsDbConnected = resolved && PartsDb_Open(&state_->partsDb, home);
    partsUnavailableReason_.clear();
    if (state_->partsDbConnected) {
        partsHome_ = home;
        return u"Ready - Parts database connected";
    }
    // The reason follows, so that a home without a database, or one that is missing, says what
    // to do about it; the status line that replaces this text keeps the plain word.
    // A control character in a home's name shows as '?', so it cannot break the line.
    const char* reason =
        resolved ? PartsDb_LastError(&state_->partsDb) : UnresolvedIsqlHomeReason();
    std::u16string text = u"Ready - Parts database unavailable";
    std::u16string wide;
    if (*reason && platform::Utf8ToUtf16(reason, wide)) {
        wide = ShownName(std::move(wide));
        text += u": " + wide;
        partsUnavailableReason_ = Bounded(wide, kMessageUnits);
    }
    return Bounded(text, kMessageUnits);
}

std::vector<std::string> Frame::ProtectedFiles() const {
    std::vector<std::string> files;
    std::string path;
    if (state_->projectOpen && platform::Utf16ToUtf8(PathOf(*state_), path) && !path.empty()) {
        files.push_back(path);
    }
    if (state_->partsDbConnected && !partsHome_.empty()) {
        const std::vector<std::string> database = PartsDatabaseFiles(partsHome_);
        files.insert(files.end(), database.begin(), database.end());
    }
    return files;
}

void Frame::PartsDialogCommand(uint32_t id) {
    PartsDb* db = state_->partsDbConnected ? &state_->partsDb : nullptr;
    if (!PartsDbAvailable(db)) {
        // The status line has room for the word only; the reason is said where it matters.
        ShowError(partsUnavailableReason_.empty()
                      ? std::u16string(kPartsNotAvailable)
                      : kPartsNotAvailable + (u"\n\n" + partsUnavailableReason_),
                  u"Kestrine Parts");
        return;
    }
    PartRow placed;
    int closed = 0;
    switch (id) {
        case cmd::kFindPart:
            closed = dialogs_.RunFindPart(*db, &placed);
            break;
        case cmd::kListParts:
            closed = dialogs_.RunPartsList(*db, &placed);
            break;
        default:
            dialogs_.RunPartLibrary(*db);
            return;
    }
    if (closed == kPartsDialogPlaced) {
        PlacePartRow(placed);
    }
}

void Frame::PlacePartRow(const PartRow& row) {
    PageWindow* active = window_.ActivePageWindow();
    if (active == nullptr || active->canvas == nullptr) {
        ShowError(kPlacePartNoPage, kPartsCaption);
        return;
    }
    PartPlacement placement;
    std::u16string refusal;
    if (!PreparePartPlacement(PartsDatabase(), row, placement, refusal)) {
        ShowError(refusal, kPartsCaption);
        return;
    }
    if (!CanvasBeginPartPlacement(*active, placement.templateObject, placement.link)) {
        ShowError(kPalettePickRefusal, u"Kestrine");
        return;
    }
    active->SetFocus();
}

}  // namespace kes
