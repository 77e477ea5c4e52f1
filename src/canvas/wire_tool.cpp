// The Wire Tool and the Bus Tool: a chain of clicks, each adding up to two orthogonal segments
// from the last point to the click as one step of the history, until the chain is ended.
#include "canvas/canvas_paint.h"
#include "canvas/page_tool.h"

namespace kes {
namespace {

class Chaining final : public PageTool {
  public:
    Chaining(ObjectKind kind, int paletteIndex) : kind_(kind), paletteIndex_(paletteIndex) {}

    bool Press(CanvasView& v, const CanvasEvent& e) override {
        Click(v, e.shift);
        return false;
    }

    void Cancel(CanvasView& v) override { v.wireActive = 0; }

    const char16_t* StatusName(const CanvasView& /*view*/) const override {
        return kind_ == ObjectKind::Bus ? u"Bus" : u"Wire";
    }

    void Paint(const CanvasView& v, Surface& dc) const override {
        if (!v.wireActive || !Owns(v)) {
            return;
        }
        SchematicObject segments[2];
        const int n = RouteWire(v.pageId, v.anchorX, v.anchorY, v.cursorX, v.cursorY,
                                v.routeVerticalFirst != 0, segments);
        for (int i = 0; i < n; ++i) {
            segments[i].kind = static_cast<uint32_t>(kind_);
            DrawObject(v, dc, segments[i]);
        }
    }

    int PaletteIndex(const CanvasView& /*view*/) const override { return paletteIndex_; }

  private:
    // The view has one chain; it is the Bus Tool's when that is the view's tool, else the Wire
    // Tool's.
    bool Owns(const CanvasView& v) const {
        return (v.tool == cmd::kBusTool) == (kind_ == ObjectKind::Bus);
    }

    void Click(CanvasView& v, bool shift) const {
        if (!v.wireActive) {
            v.anchorX = v.cursorX;
            v.anchorY = v.cursorY;
            v.wireActive = 1;
            v.window->Invalidate();
            NotifyViewChanged(v);
            return;
        }
        SchematicObject segments[2];
        const int n =
            RouteWire(v.pageId, v.anchorX, v.anchorY, v.cursorX, v.cursorY, shift, segments);
        if (n == 0) {
            return;  // a click on the anchor itself
        }
        Project& p = *v.project;
        if (p.nextObjectId > 0xFFFFFFFFu - uint32_t(n)) {
            ShowEditFailure(v);
            return;
        }
        for (int i = 0; i < n; ++i) {
            segments[i].id = p.nextObjectId + uint32_t(i);
            segments[i].kind = static_cast<uint32_t>(kind_);
        }
        if (!CommitAddRemove(p, v.history, 1, segments, uint32_t(n))) {
            ShowEditFailure(v);
            return;
        }
        ClearSelection(v);
        v.window->Invalidate();
        NotifyProjectChanged(v);
        // The chain goes on from the click.
        v.anchorX = v.cursorX;
        v.anchorY = v.cursorY;
        v.window->Invalidate();
        NotifyViewChanged(v);
    }

    ObjectKind kind_;
    int paletteIndex_;
};

}  // namespace

PageTool& WireTool() {
    static Chaining tool(ObjectKind::Wire, 0);
    return tool;
}

PageTool& BusTool() {
    static Chaining tool(ObjectKind::Bus, 1);
    return tool;
}

}  // namespace kes
