// The Select Tool: a click selects (Ctrl toggles) and starts a move of the selection or of one
// wire end; a click on empty space starts a band that selects what lies wholly inside it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "canvas/canvas_paint.h"
#include "canvas/page_tool.h"

namespace kes {
namespace {

// Adds the id only when it is not already selected and the fixed table has room; a duplicate or a
// full table leaves the selection and its change mark untouched.
void AddToSelection(CanvasView& v, uint32_t id) {
    if (!IsSelected(v, id) && v.selectionCount < kMaxObjects) {
        v.selection[v.selectionCount++] = id;
        MarkChanged(v);
    }
}

// The last id is moved into the freed slot, so the order of the selection is not kept: removing 5
// from [5, 8, 9] gives [9, 8].
void RemoveFromSelection(CanvasView& v, uint32_t id) {
    for (uint32_t i = 0; i < v.selectionCount; ++i) {
        if (v.selection[i] == id) {
            v.selection[i] = v.selection[--v.selectionCount];
            MarkChanged(v);
            return;
        }
    }
}

// The test is in pixels, after the page point is mapped through the view's transform, so the grab
// distance stays 5 pixels on each axis (a square, not a circle) at any zoom.
bool Near(const CanvasView& v, int32_t gx, int32_t gy, int x, int y) {
    const PixelPoint p = PageToPixel(v.Transform(), gx, gy);
    return std::abs(p.x - x) <= 5 && std::abs(p.y - y) <= 5;
}

class Selecting final : public PageTool {
  public:
    const char16_t* StatusName(const CanvasView& /*view*/) const override { return u"Select"; }

    bool Press(CanvasView& v, const CanvasEvent& e) override {
        Click(v, e.x, e.y, e.ctrl);
        return false;
    }

    void Move(CanvasView& v) override {
        if (v.dragging) {
            ComputeDragMoved(v);
        }
    }

    // Only a left release drops a move or takes the band, but any release ends the band.
    void Release(CanvasView& v, const CanvasEvent& e) override {
        const bool left = e.kind == CanvasEventKind::LeftUp;
        if (left && v.dragging) {
            Drop(v, e);
        }
        if (left && v.bandActive) {
            SelectInBand(v, e);
        }
        v.bandActive = 0;
    }

    void Cancel(CanvasView& v) override {
        v.dragging = 0;
        v.bandActive = 0;
    }

    // An invalid move paints no moved copies. The band is normalised so that it draws the same
    // whichever way the pointer went from the anchor.
    void Paint(const CanvasView& v, Surface& dc) const override {
        if (v.dragging && v.dragValid) {
            for (uint32_t i = 0; i < v.dragCount; ++i) {
                DrawObject(v, dc, v.dragMoved[i]);
            }
        }
        if (v.bandActive) {
            dc.SelectBrush(kHollowBrush);
            dc.Rectangle(std::min(v.bandAnchorX, v.cursorPixelX),
                         std::min(v.bandAnchorY, v.cursorPixelY),
                         std::max(v.bandAnchorX, v.cursorPixelX) + 1,
                         std::max(v.bandAnchorY, v.cursorPixelY) + 1);
        }
    }

    CursorShape Cursor() const override { return CursorShape::Arrow; }

  private:
    // Any running gesture is cancelled first. Empty space starts a band, and with Ctrl the band
    // adds to the selection. Ctrl on an object toggles it and starts no move. A plain click on an
    // unselected object makes it the only selection, while a click on a selected one keeps the
    // whole selection so that the group moves together.
    static void Click(CanvasView& v, int x, int y, bool ctrl) {
        CancelGesture(v);
        const PagePoint at = PixelToPage(v.Transform(), x, y);
        const SchematicObject* hit = FindTopmostHit(v, at.x, at.y);
        if (hit == nullptr) {
            if (!ctrl) {
                ClearSelection(v);
            }
            v.bandActive = 1;
            v.bandAnchorX = x;
            v.bandAnchorY = y;
            v.window->SetCapture();
            v.window->Invalidate();
            NotifyViewChanged(v);
            return;
        }
        if (ctrl) {
            if (IsSelected(v, hit->id)) {
                RemoveFromSelection(v, hit->id);
            } else {
                AddToSelection(v, hit->id);
            }
            v.window->Invalidate();
            NotifyViewChanged(v);
            return;
        }
        if (!IsSelected(v, hit->id)) {
            v.selection[0] = hit->id;
            v.selectionCount = 1;
            MarkChanged(v);
        }
        // Mode 0 moves every selected object. Modes 1 and 2 drag the first or the second end of a
        // lone selected wire or bus when the click lies within the grab distance of it, and the
        // first end is tried first.
        v.dragMode = 0;
        if (v.selectionCount == 1 &&
            (IsKind(*hit, ObjectKind::Wire) || IsKind(*hit, ObjectKind::Bus))) {
            if (Near(v, hit->x1, hit->y1, x, y)) {
                v.dragMode = 1;
            } else if (Near(v, hit->x2, hit->y2, x, y)) {
                v.dragMode = 2;
            }
        }
        const Project& p = *v.project;
        // The sources are taken in table order from the whole table, so Drop replaces exactly
        // these records.
        v.dragCount = 0;
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            if (IsSelected(v, p.objects[i].id)) {
                v.dragSource[v.dragCount++] = p.objects[i];
            }
        }
        // The offset of the move is measured from the cursor's page position at the click.
        // Computing the moved copies at once gives the first paint a zero-offset copy.
        v.anchorX = v.cursorX;
        v.anchorY = v.cursorY;
        v.dragging = 1;
        ComputeDragMoved(v);
        v.window->SetCapture();
        v.window->Invalidate();
        NotifyViewChanged(v);
        if (v.frame != nullptr) {
            v.frame->ObjectClicked(v.pageId, hit->id);
        }
    }

    // The move is one edit, and only when the objects moved to a valid place.
    static void Drop(CanvasView& v, const CanvasEvent& e) {
        UpdateCursor(v, e.x, e.y);
        ComputeDragMoved(v);
        // Nothing is committed when the drop is invalid or when every byte matches the sources, so
        // a click without a move adds no history step. The drag ends in every case.
        if (v.dragValid && std::memcmp(v.dragMoved, v.dragSource,
                                       size_t(v.dragCount) * sizeof(SchematicObject)) != 0) {
            if (CommitReplace(*v.project, v.history, v.dragMoved, v.dragCount)) {
                v.window->Invalidate();
                NotifyProjectChanged(v);
            } else {
                ShowEditFailure(v);
            }
        }
        v.dragging = 0;
    }

    // Adds every object of the page whose box lies wholly inside the band.
    static void SelectInBand(CanvasView& v, const CanvasEvent& e) {
        const int left = std::min(v.bandAnchorX, e.x), right = std::max(v.bandAnchorX, e.x);
        const int top = std::min(v.bandAnchorY, e.y), bottom = std::max(v.bandAnchorY, e.y);
        const Project& p = *v.project;
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            const SchematicObject& o = p.objects[i];
            if (o.pageId != v.pageId) {
                continue;
            }
            // Both corners of the object's box are mapped to pixels and must fall inside the band,
            // so an object only partly inside is left out. Objects are only ever added here, never
            // removed.
            const Bounds b = ObjectBounds(o);
            const PixelPoint a = PageToPixel(v.Transform(), b.minX, b.minY);
            const PixelPoint c = PageToPixel(v.Transform(), b.maxX, b.maxY);
            if (a.x >= left && a.y >= top && c.x <= right && c.y <= bottom) {
                AddToSelection(v, o.id);
            }
        }
    }
};

}  // namespace

PageTool& SelectionTool() {
    static Selecting tool;
    return tool;
}

// Example: with the anchor at (10, 10) and the cursor at (30, 15), dx = 20 and dy = 5. In mode 0 a
// wire from (0, 0) to (40, 0) becomes (20, 5) to (60, 5). In mode 1 only x1 moves, giving (20, 0)
// to (40, 0). Every copy is written even when one fails validation, and then dragValid is 0.
void ComputeDragMoved(CanvasView& v) {
    const int32_t dx = v.cursorX - v.anchorX, dy = v.cursorY - v.anchorY;
    v.dragValid = 1;
    for (uint32_t i = 0; i < v.dragCount; ++i) {
        SchematicObject o = v.dragSource[i];
        if (v.dragMode == 0) {
            o.x1 += dx;
            o.x2 += dx;
            o.y1 += dy;
            o.y2 += dy;
        } else {
            int32_t& x = v.dragMode == 1 ? o.x1 : o.x2;
            int32_t& y = v.dragMode == 1 ? o.y1 : o.y2;
            // The test looks at the source ends; a wire whose two ends coincide counts as
            // horizontal.
            if (o.y1 == o.y2) {
                x += dx;  // a horizontal wire's end moves along it
            } else {
                y += dy;
            }
        }
        if (!ValidateObject(o)) {
            v.dragValid = 0;
        }
        v.dragMoved[i] = o;
    }
}

}  // namespace kes
