// The Junction Tool: a click toggles a junction at the grid point, adding one where there is
// none and taking away the one that is there.
#include "canvas/page_tool.h"

namespace kes {
namespace {

class Junctions final : public PageTool {
  public:
    const char16_t* StatusName(const CanvasView& /*view*/) const override { return u"Junction"; }

    bool Press(CanvasView& v, const CanvasEvent& /*event*/) override {
        Project& p = *v.project;
        SchematicObject junction{};
        junction.id = p.nextObjectId;
        junction.pageId = v.pageId;
        junction.kind = static_cast<uint32_t>(ObjectKind::Junction);
        junction.x1 = junction.x2 = v.cursorX;
        junction.y1 = junction.y2 = v.cursorY;
        const SchematicObject* existing = nullptr;
        for (uint32_t i = 0; i < p.objectCount && existing == nullptr; ++i) {
            const SchematicObject& o = p.objects[i];
            if (o.pageId == v.pageId && IsKind(o, ObjectKind::Junction) && o.x1 == v.cursorX &&
                o.y1 == v.cursorY) {
                existing = &o;
            }
        }
        const bool ok = existing != nullptr ? CommitAddRemove(p, v.history, 0, existing, 1)
                                            : CommitAddRemove(p, v.history, 1, &junction, 1);
        if (!ok) {
            ShowEditFailure(v);
            return false;
        }
        ClearSelection(v);
        v.window->Invalidate();
        NotifyProjectChanged(v);
        return false;
    }

    int PaletteIndex(const CanvasView& /*view*/) const override { return 2; }
};

}  // namespace

PageTool& JunctionTool() {
    static Junctions tool;
    return tool;
}

}  // namespace kes
