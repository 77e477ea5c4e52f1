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

}  // namespace kes
