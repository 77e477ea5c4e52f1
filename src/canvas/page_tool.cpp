/*
 * Maps tool command ids to the shared tool objects and chooses which tool takes a click and which
 * name the status line shows, letting a running gesture come before an armed placement and the
 * chosen tool.
 */
#include "canvas/page_tool.h"

namespace kes {

PageTool& ToolFor(uint32_t commandId) {
    switch (commandId) {
        case cmd::kWireTool:
            return WireTool();
        case cmd::kBusTool:
            return BusTool();
        case cmd::kJunctionTool:
            return JunctionTool();
        case cmd::kPanTool:
            return PanTool();
        case cmd::kPlaceComponent:
        case cmd::kPlaceLabel:
            return PlacementTool();
        default:
            return SelectionTool();
    }
}

PageTool& ActiveTool(const CanvasView& view) {
    if (view.gesture != nullptr) {
        return *view.gesture;
    }
    return view.placing ? PlacementTool() : ToolFor(view.tool);
}

std::array<PageTool*, 5> GestureTools(const CanvasView& view) {
    return {&PlacementTool(), view.gesture, &SelectionTool(), &WireTool(), &BusTool()};
}

const char16_t* ToolStatusName(const CanvasView& view) {
    const PageTool& chosen = ToolFor(view.tool);
    // A drawing tool's own name wins even while a gesture runs; only under the Select Tool or the
    // placement does the gesture's name, or else the placement's or Select's, show.
    if (&chosen != &SelectionTool() && &chosen != &PlacementTool()) {
        return chosen.StatusName(view);
    }
    if (view.gesture != nullptr) {
        if (const char16_t* name = view.gesture->StatusName(view)) {
            return name;
        }
    }
    return (view.placing ? PlacementTool() : SelectionTool()).StatusName(view);
}

}  // namespace kes
