// Place Component and Place Label: the pending object follows the pointer and each click places
// a copy of it, until the placement is ended; then the Select Tool is back.
#include <cstring>
#include <string>
#include <string_view>

#include "canvas/canvas_paint.h"
#include "canvas/page_tool.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

class Placing final : public PageTool {
  public:
    bool Press(CanvasView& v, const CanvasEvent& /*event*/) override {
        Place(v);
        return false;
    }

    bool Rotate(CanvasView& v) override {
        if (!v.placing || !IsKind(v.pending, ObjectKind::Component)) {
            return false;
        }
        v.pending.rotation = (v.pending.rotation + 1) % 4;
        return true;
    }

    void Cancel(CanvasView& v) override {
        if (v.placing) {
            v.tool = cmd::kSelectTool;
        }
        v.placing = 0;
        v.pendingLinkBytes = 0;
    }

    void Paint(const CanvasView& v, Surface& dc) const override {
        if (!v.placing) {
            return;
        }
        SchematicObject copy = v.pending;
        copy.x1 = copy.x2 = v.cursorX;
        copy.y1 = copy.y2 = v.cursorY;
        DrawObject(v, dc, copy);
    }

    int PaletteIndex(const CanvasView& v) const override {
        if (!v.placing) {
            return -1;
        }
        return IsKind(v.pending, ObjectKind::Label) ? 3 : 4 + int(v.pending.symbol);
    }

  private:
    static void Place(CanvasView& v) {
        Project& p = *v.project;
        SchematicObject copy = v.pending;
        copy.id = p.nextObjectId;
        copy.x1 = copy.x2 = v.cursorX;
        copy.y1 = copy.y2 = v.cursorY;
        bool ok;
        if (v.pendingLinkBytes > 0) {
            // The component and its part link are one step: undo takes both away.
            const std::string_view link(v.pendingLink, v.pendingLinkBytes);
            EditTransaction* parts[2] = {MakeAddRemove(1, &copy, 1),
                                         MakeFieldEdit(p, copy.id, FieldTag::PartLink, &link)};
            ok = CommitGroup(p, v.history, parts, 2);
        } else {
            ok = CommitAddRemove(p, v.history, 1, &copy, 1);
        }
        if (!ok) {
            ShowEditFailure(v);
            return;
        }
        ClearSelection(v);
        v.window->Invalidate();
        NotifyProjectChanged(v);
        // The next copy gets a reference of its own, whatever the first one was given.
        v.pending.id = p.nextObjectId;
        AutoNumberReference(p, v.pending);
    }
};

}  // namespace

PageTool& PlacementTool() {
    static Placing tool;
    return tool;
}

bool CanvasBeginPlacement(PageWindow& window, const SchematicObject& templateObject) {
    CanvasView* view = window.canvas;
    if (view == nullptr || (!IsKind(templateObject, ObjectKind::Component) &&
                            !IsKind(templateObject, ObjectKind::Label))) {
        return false;
    }
    CanvasView& v = *view;
    SchematicObject copy = templateObject;
    copy.id = v.project->nextObjectId;
    copy.pageId = v.pageId;
    copy.x1 = copy.y1 = copy.x2 = copy.y2 = 0;
    const bool component = IsKind(copy, ObjectKind::Component);
    if (component) {
        if (copy.symbol >= kSymbolCount) {
            return false;
        }
        if (copy.reference[0] == 0 && !AutoNumberReference(*v.project, copy)) {
            return false;
        }
    }
    if (!ValidateObject(copy) || !IsReferenceUnique(*v.project, copy)) {
        return false;
    }
    CancelGesture(v);
    v.pending = copy;
    v.placing = 1;
    ClearSelection(v);
    v.tool = component ? cmd::kPlaceComponent : cmd::kPlaceLabel;
    window.SetFocus();
    v.window->Invalidate();
    NotifyViewChanged(v);
    return true;
}

bool CanvasBeginPartPlacement(PageWindow& window, const SchematicObject& templateObject,
                              const PartLink& link) {
    if (!IsKind(templateObject, ObjectKind::Component) || !ValidatePartLink(link)) {
        return false;
    }
    const std::string bytes = EncodePartLink(link);
    if (window.canvas == nullptr || bytes.size() > sizeof window.canvas->pendingLink ||
        !CanvasBeginPlacement(window, templateObject)) {
        return false;
    }
    CanvasView& v = *window.canvas;
    std::memcpy(v.pendingLink, bytes.data(), bytes.size());
    v.pendingLinkBytes = uint32_t(bytes.size());
    return true;
}

}  // namespace kes
