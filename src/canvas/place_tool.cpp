// Place Component and Place Label: the pending object follows the pointer and each click places
// a copy of it, until the placement is ended; then the Select Tool is back.
#include <string>
#include <string_view>
#include <utility>

#include "canvas/canvas_paint.h"
#include "canvas/page_tool.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

class Placing final : public PageTool {
  public:
    const char16_t* StatusName(const CanvasView& v) const override {
        return IsKind(v.pending, ObjectKind::Component) ? u"Place component (R rotates, Esc ends)"
                                                        : u"Place label (Esc ends)";
    }

    bool Press(CanvasView& v, const CanvasEvent& /*event*/) override {
        Place(v, {});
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

    // Places a copy of the pending object at the cursor; with a part link (as stored, see
    // EncodePartLink) the copy and its link are added as one step.
    static void Place(CanvasView& v, std::string_view link) {
        Project& p = *v.project;
        SchematicObject copy = v.pending;
        copy.id = p.nextObjectId;
        copy.x1 = copy.x2 = v.cursorX;
        copy.y1 = copy.y2 = v.cursorY;
        bool ok;
        if (!link.empty()) {
            // The component and its part link are one step: undo takes both away.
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

// The placement of a part: each copy carries the part's link. The placement itself runs as for
// any component (its state is the view's), and this object holds only the link; it goes when
// the placement ends.
class PartPlacing final : public PageTool {
  public:
    explicit PartPlacing(std::string link) : link_(std::move(link)) {}

    bool Press(CanvasView& v, const CanvasEvent& /*event*/) override {
        Placing::Place(v, link_);
        return false;
    }

    bool Rotate(CanvasView& v) override { return PlacementTool().Rotate(v); }

    int PaletteIndex(const CanvasView& v) const override { return PlacementTool().PaletteIndex(v); }

  private:
    std::string link_;
};

// The longest stored part link: a length and the text for each of its two fields.
constexpr size_t kMaxLinkBytes = 2 * (4 + kPartLinkTextBytes);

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
    std::string bytes = EncodePartLink(link);
    if (bytes.size() > kMaxLinkBytes || !CanvasBeginPlacement(window, templateObject)) {
        return false;
    }
    window.canvas->gesture = new PartPlacing(std::move(bytes));
    return true;
}

}  // namespace kes
