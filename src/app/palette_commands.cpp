// The parts palette: a pick chooses a drawing tool or arms the placement of a symbol on the
// active page, and the palette follows the active page.
#include "app/frame.h"

#include "app/commands.h"
#include "app/palette.h"
#include "canvas/canvas_commands.h"
#include "canvas/canvas_input.h"

namespace kes {

bool Frame::ActivatePaletteItem(int index) {
    return index >= 0 && index < kPaletteItemCount && window_.PaletteListEnabled() &&
           HandlePalettePick(index);
}

bool Frame::HandlePalettePick(int index) {
    PageWindow* active = window_.ActivePageWindow();
    if (index < 0 || index >= kPaletteItemCount || active == nullptr) {
        return false;
    }
    static constexpr uint32_t kTools[] = {cmd::kWireTool, cmd::kBusTool, cmd::kJunctionTool};
    if (index < 3) {
        return CanvasOnCommand(active, kTools[index]);
    }
    SchematicObject templateObject;
    PaletteTemplate(index, templateObject);
    if (!CanvasBeginPlacement(*active, templateObject)) {
        ShowError(kPalettePickRefusal, u"Kestrine");
        return false;
    }
    return true;
}

void Frame::FocusActivePage() {
    if (PageWindow* active = window_.ActivePageWindow()) {
        active->SetFocus();
    }
}

void Frame::SyncPaletteWithPage(PageWindow* active) {
    const bool enabled = active != nullptr;
    if (window_.PaletteListEnabled() != enabled) {
        window_.SetPaletteList(enabled, enabled ? kPaletteHintEnabled : kPaletteHintDisabled);
    }
    const int target = CanvasPaletteIndex(active);
    if (window_.PaletteSelection() != target) {
        window_.SetPaletteSelection(target);
    }
}

}  // namespace kes
