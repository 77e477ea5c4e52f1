// What the frame shows of the editor's state: the title, the status line and the menu items'
// states and check marks.
#include "app/frame.h"

#include <cstdio>

#include "app/commands.h"
#include "app/frame_text.h"

namespace kes {

// Rebuilds the title, the status line and the menu states from state_ and the active page window
// each time it runs. The page opening, renaming and window switching methods call it after they
// change things.
void Frame::RefreshFrameUi() {
    const FrameState& s = *state_;
    PageWindow* active = window_.ActivePageWindow();
    std::u16string pageLabel = u"No active page";
    if (active != nullptr) {
        // The search does not stop at a match, so the last page carrying the active id gives the
        // label. When no page matches, the label stays "No active page" even though a window is
        // active.
        for (uint32_t i = 0; i < s.project.pageCount; ++i) {
            if (s.project.pages[i].id == active->pageId) {
                // Bounded to 128 units keeps at most 127 characters of the page's name.
                pageLabel = Bounded(PageName(s.project.pages[i]), 128);
            }
        }
    }
    // A closed project wins over any stored path. An open project with an empty path shows as
    // untitled.
    std::u16string projectLabel = !s.projectOpen      ? u"No project"
                                  : PathOf(s).empty() ? u"Untitled project"
                                                      : std::u16string(PathOf(s));
    // The recovered marker comes before the modified star, so a modified project with a path reads
    // "PATH *" and then the fixed suffix. The whole title is cut to 419 units.
    window_.SetTitle(Bounded(projectLabel + (recovered_ ? u" (recovered)" : u"") +
                                 (s.modified ? u" *" : u"") +
                                 u" - Kestrine - (kestrine is in the development stage)",
                             420));

    // When the canvas query fails this part is empty, but its separators are still joined below,
    // so the line shows "Saved |  | Parts database ...".
    const std::u16string canvasPart = Bounded(FormatCanvasStatus(active), 460);
    char count[16];
    // A closed project always counts 0 pages, whatever pageCount holds. Sixteen bytes hold any
    // 32-bit unsigned number.
    std::snprintf(count, sizeof count, "%u", s.projectOpen ? s.project.pageCount : 0u);
    const char16_t* projectState = !s.projectOpen ? u"No project"
                                   : s.modified   ? u"Modified"
                                                  : u"Saved";
    const std::u16string& running = simulation_->StatusText();
    // Only the recovery error is cut, to 299 units, before its separator is added, so a long error
    // cannot crowd the rest of the note on its own.
    const std::u16string unprotected =
        recoveryError_.empty()
            ? u""
            : Bounded(u"Unsaved work is not protected: " + recoveryError_, 300) + u" | ";
    // The order is recovery error, simulation text, status note. Each one that is not empty
    // carries its own " | ", so the empty ones leave no stray separators.
    const std::u16string note = unprotected + (running.empty() ? u"" : running + u" | ") +
                                (statusNote_.empty() ? u"" : statusNote_ + u" | ");
    // The cap of 899 units cuts from the end, so long leading notes push out the parts database
    // word and the canvas part first.
    window_.SetStatusText(Bounded(note + pageLabel + u" | " + Ascii(count) + u" pages | " +
                                      projectState + u" | " + canvasPart + u" | Parts database " +
                                      (s.partsDbConnected ? u"connected" : u"unavailable"),
                                  900));

    // These commands are enabled exactly when a project is open.
    for (uint32_t id : {cmd::kSave, cmd::kSaveAs, cmd::kCloseProject, cmd::kCreateNetlistText,
                        cmd::kCreateNetlistDatabase, cmd::kBillOfMaterials, cmd::kSimulationSetup,
                        cmd::kComponentModels, cmd::kOperatingPoint, cmd::kAcSweep, cmd::kTransient,
                        cmd::kRunSimulation}) {
        window_.SetMenuEnabled(id, s.projectOpen);
    }
    // Paste needs both an active window and a clipboard holding objects. A null clipboard_ is
    // checked before it is used.
    UpdateCanvasMenuState(active, window_,
                          clipboard_ != nullptr && active != nullptr && clipboard_->HoldsObjects());
    SyncPaletteWithPage(active);
    window_.SetMenuChecked(cmd::kPartsPalette, window_.PaletteVisible());
    // The status bar cannot be hidden: its item keeps the check mark it starts with.
    window_.SetMenuChecked(cmd::kShowStatusBar, true);
}

// The suggestion is built from the stored project path, which is empty for an untitled project.
std::u16string Frame::PdfName() const {
    return PdfFileSuggestion(PathOf(*state_));
}

std::u16string FormatCanvasStatus(const PageWindow* window) {
    CanvasStatus v;
    if (!CanvasQuery(window, v)) {
        return {};
    }
    const char16_t* tool = v.toolName;
    char rest[96];
    std::snprintf(rest, sizeof rest, " | Grid (%d, %d) | %.0f%% | %u selected", v.cursorX,
                  v.cursorY, v.scale * 0.0625 * 100, v.selectionCount);
    // Only the tool name and the fixed part are cut to 179 units. The part name is cut separately
    // to 259 units and appended after, so the result can run longer than 180.
    std::u16string text = Bounded(tool + Ascii(rest), 180);
    if (!v.selectedPart.empty()) {
        text += u" | Part: " + Bounded(v.selectedPart, 260);
    }
    return text;
}

// Every canvas item is disabled and unchecked when the query fails, since each state is ANDed with
// canvas. v is zero-initialised, so its fields have defined values even then.
void UpdateCanvasMenuState(const PageWindow* window, FrameWindow& frame,
                           bool clipboardHoldsObjects) {
    CanvasStatus v{};
    const bool canvas = CanvasQuery(window, v);
    frame.SetMenuEnabled(cmd::kPrintPage, canvas);
    frame.SetMenuEnabled(cmd::kPrintPdf, canvas);
    frame.SetMenuEnabled(cmd::kUndo, canvas && v.canUndo);
    frame.SetMenuEnabled(cmd::kRedo, canvas && v.canRedo);
    frame.SetMenuEnabled(cmd::kDelete, canvas && v.selectionCount != 0);
    frame.SetMenuEnabled(cmd::kEditSelected, canvas && v.selectionCount == 1);
    // Rotate stays enabled with nothing selected while placing or during a gesture.
    frame.SetMenuEnabled(cmd::kRotate, canvas && (v.placing || v.gesture || v.selectionCount != 0));
    frame.SetMenuEnabled(cmd::kCut, canvas && v.selectionCount != 0);
    frame.SetMenuEnabled(cmd::kCopy, canvas && v.selectionCount != 0);
    frame.SetMenuEnabled(cmd::kPaste, canvas && clipboardHoldsObjects);
    frame.SetMenuEnabled(cmd::kSelectAll, canvas);
    frame.SetMenuChecked(cmd::kShowGrid, canvas && v.gridVisible);
    // v.tool is compared with command ids, so exactly the matching tool item is checked. None is
    // checked when there is no canvas or the tool is not in this list.
    for (uint32_t tool : {cmd::kSelectTool, cmd::kWireTool, cmd::kBusTool, cmd::kPanTool,
                          cmd::kJunctionTool, cmd::kPlaceComponent, cmd::kPlaceLabel}) {
        frame.SetMenuChecked(tool, canvas && v.tool == tool);
    }
}

}  // namespace kes
