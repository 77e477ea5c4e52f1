#include "canvas/canvas_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "canvas/canvas_commands.h"
#include "canvas/canvas_paint.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

void Invalidate(CanvasView& v) {
    v.window->Invalidate();
}

void AddToSelection(CanvasView& v, uint32_t id) {
    if (!IsSelected(v, id) && v.selectionCount < kMaxObjects) {
        v.selection[v.selectionCount++] = id;
        MarkChanged(v);
    }
}

void RemoveFromSelection(CanvasView& v, uint32_t id) {
    for (uint32_t i = 0; i < v.selectionCount; ++i) {
        if (v.selection[i] == id) {
            v.selection[i] = v.selection[--v.selectionCount];
            MarkChanged(v);
            return;
        }
    }
}

void WireClick(CanvasView& v, bool shift) {
    if (!v.wireActive) {
        v.anchorX = v.cursorX;
        v.anchorY = v.cursorY;
        v.wireActive = 1;
        Invalidate(v);
        NotifyViewChanged(v);
        return;
    }
    SchematicObject segments[2];
    const int n = RouteWire(v.pageId, v.anchorX, v.anchorY, v.cursorX, v.cursorY, shift, segments);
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
        if (v.tool == cmd::kBusTool) {
            segments[i].kind = static_cast<uint32_t>(ObjectKind::Bus);
        }
    }
    if (!CommitAddRemove(p, v.history, 1, segments, uint32_t(n))) {
        ShowEditFailure(v);
        return;
    }
    ClearSelection(v);
    Invalidate(v);
    NotifyProjectChanged(v);
    v.anchorX = v.cursorX;
    v.anchorY = v.cursorY;
    Invalidate(v);
    NotifyViewChanged(v);
}

void JunctionClick(CanvasView& v) {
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
        return;
    }
    ClearSelection(v);
    Invalidate(v);
    NotifyProjectChanged(v);
}

bool Near(const CanvasView& v, int32_t gx, int32_t gy, int x, int y) {
    const PixelPoint p = PageToPixel(v.Transform(), gx, gy);
    return std::abs(p.x - x) <= 5 && std::abs(p.y - y) <= 5;
}

void SelectClick(CanvasView& v, int x, int y, bool ctrl) {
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
        Invalidate(v);
        NotifyViewChanged(v);
        return;
    }
    if (ctrl) {
        if (IsSelected(v, hit->id)) {
            RemoveFromSelection(v, hit->id);
        } else {
            AddToSelection(v, hit->id);
        }
        Invalidate(v);
        NotifyViewChanged(v);
        return;
    }
    if (!IsSelected(v, hit->id)) {
        v.selection[0] = hit->id;
        v.selectionCount = 1;
        MarkChanged(v);
    }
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
    v.dragCount = 0;
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        if (IsSelected(v, p.objects[i].id)) {
            v.dragSource[v.dragCount++] = p.objects[i];
        }
    }
    v.anchorX = v.cursorX;
    v.anchorY = v.cursorY;
    v.dragging = 1;
    ComputeDragMoved(v);
    v.window->SetCapture();
    Invalidate(v);
    NotifyViewChanged(v);
    if (v.frame != nullptr) {
        v.frame->ObjectClicked(v.pageId, hit->id);
    }
}

void Place(CanvasView& v) {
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
    Invalidate(v);
    NotifyProjectChanged(v);
    v.pending.id = p.nextObjectId;
    AutoNumberReference(p, v.pending);
}

void LeftDown(CanvasView& v, const CanvasEvent& e) {
    v.window->SetFocus();
    UpdateCursor(v, e.x, e.y);
    if (v.gesture != nullptr) {
        if (v.gesture->Commit(v)) {
            CancelGesture(v);
            Invalidate(v);
            NotifyViewChanged(v);
        }
        return;
    }
    if (v.placing) {
        Place(v);
        return;
    }
    switch (v.tool) {
        case cmd::kPanTool:
            v.panning = 1;
            v.panLastX = e.x;
            v.panLastY = e.y;
            v.window->SetCapture();
            return;
        case cmd::kWireTool:
        case cmd::kBusTool:
            WireClick(v, e.shift);
            return;
        case cmd::kJunctionTool:
            JunctionClick(v);
            return;
        default:
            SelectClick(v, e.x, e.y, e.ctrl);
            return;
    }
}

void ButtonUp(CanvasView& v, const CanvasEvent& e) {
    const bool left = e.kind == CanvasEventKind::LeftUp;
    if (left && v.dragging) {
        UpdateCursor(v, e.x, e.y);
        ComputeDragMoved(v);
        if (v.dragValid && std::memcmp(v.dragMoved, v.dragSource,
                                       size_t(v.dragCount) * sizeof(SchematicObject)) != 0) {
            if (CommitReplace(*v.project, v.history, v.dragMoved, v.dragCount)) {
                Invalidate(v);
                NotifyProjectChanged(v);
            } else {
                ShowEditFailure(v);
            }
        }
        v.dragging = 0;
    }
    if (left && v.bandActive) {
        const int left_ = std::min(v.bandAnchorX, e.x), right = std::max(v.bandAnchorX, e.x);
        const int top = std::min(v.bandAnchorY, e.y), bottom = std::max(v.bandAnchorY, e.y);
        const Project& p = *v.project;
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            const SchematicObject& o = p.objects[i];
            if (o.pageId != v.pageId) {
                continue;
            }
            const Bounds b = ObjectBounds(o);
            const PixelPoint a = PageToPixel(v.Transform(), b.minX, b.minY);
            const PixelPoint c = PageToPixel(v.Transform(), b.maxX, b.maxY);
            if (a.x >= left_ && a.y >= top && c.x <= right && c.y <= bottom) {
                AddToSelection(v, o.id);
            }
        }
    }
    v.panning = 0;
    v.bandActive = 0;
    if (v.window->HasCapture()) {
        v.window->ReleaseCapture();
    }
    Invalidate(v);
    NotifyViewChanged(v);
}

bool KeyDown(CanvasView& v, const CanvasEvent& e) {
    PageWindow& w = *v.window;
    switch (e.key) {
        case kKeyEscape:
            CancelGesture(v);
            ClearSelection(v);
            Invalidate(v);
            NotifyViewChanged(v);
            return true;
        case kKeyDelete:
            return CanvasOnCommand(&w, cmd::kDelete);
        case kKeyF2:
            return CanvasOnCommand(&w, cmd::kEditSelected);
        default:
            break;
    }
    if (e.key == 'A' && e.ctrl && !e.alt) {
        return CanvasOnCommand(&w, cmd::kSelectAll);
    }
    if (e.ctrl || e.alt) {
        return false;
    }
    switch (e.key) {
        case 'W':
            return CanvasOnCommand(&w, cmd::kWireTool);
        case 'B':
            return CanvasOnCommand(&w, cmd::kBusTool);
        case 'S':
            return CanvasOnCommand(&w, cmd::kSelectTool);
        case 'J':
            return CanvasOnCommand(&w, cmd::kJunctionTool);
        case 'P':
            return CanvasOnCommand(&w, cmd::kPanTool);
        case 'C':
            return CanvasOnCommand(&w, cmd::kPlaceComponent);
        case 'L':
            return CanvasOnCommand(&w, cmd::kPlaceLabel);
        case 'R':
            return CanvasOnCommand(&w, cmd::kRotate);
        default:
            return false;
    }
}

}  // namespace

bool IsSelected(const CanvasView& v, uint32_t id) {
    for (uint32_t i = 0; i < v.selectionCount; ++i) {
        if (v.selection[i] == id) {
            return true;
        }
    }
    return false;
}

void ClearSelection(CanvasView& v) {
    if (v.selectionCount != 0) {
        v.selectionCount = 0;
        MarkChanged(v);
    }
}

void NotifyViewChanged(CanvasView& v) {
    if (v.frame != nullptr) {
        v.frame->ViewChanged();
    }
}

void NotifyProjectChanged(CanvasView& v) {
    MarkChanged(v);
    if (v.frame != nullptr) {
        v.frame->ProjectChanged();
    }
}

void ShowEditFailure(CanvasView& v) {
    v.window->ShowError(kEditFailureText, u"Kestrine");
}

void CancelGesture(CanvasView& v) {
    if (v.placing) {
        v.tool = cmd::kSelectTool;
    }
    v.placing = 0;
    v.pendingLinkBytes = 0;
    v.dragging = 0;
    v.wireActive = 0;
    v.panning = 0;
    v.bandActive = 0;
    delete v.gesture;
    v.gesture = nullptr;
    if (v.window->HasCapture()) {
        v.window->ReleaseCapture();
    }
}

void UpdateCursor(CanvasView& v, int px, int py) {
    v.cursorPixelX = px;
    v.cursorPixelY = py;
    const GridPoint at = PixelToGrid(v.Transform(), px, py);
    v.cursorX = at.x;
    v.cursorY = at.y;
}

void SelectTool(CanvasView& v, uint32_t commandId) {
    CancelGesture(v);
    v.tool = commandId;
    v.window->SetFocus();
}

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

bool CanvasHandleMessage(PageWindow& window, const CanvasEvent& e) {
    CanvasView* view = window.canvas;
    if (view == nullptr) {
        return false;
    }
    CanvasView& v = *view;
    switch (e.kind) {
        case CanvasEventKind::Resize:
            window.Invalidate();
            return false;
        case CanvasEventKind::CancelMode:
        case CanvasEventKind::RightDown:
            CancelGesture(v);
            Invalidate(v);
            NotifyViewChanged(v);
            return true;
        case CanvasEventKind::KeyDown:
            return KeyDown(v, e);
        case CanvasEventKind::MouseMove:
            if (v.panning) {
                PanStep(v, e.x, e.y);
            }
            v.routeVerticalFirst = e.shift;
            UpdateCursor(v, e.x, e.y);
            if (v.dragging) {
                ComputeDragMoved(v);
            }
            if (v.gesture != nullptr) {
                v.gesture->Move(v);
            }
            Invalidate(v);
            NotifyViewChanged(v);
            return true;
        case CanvasEventKind::LeftDown:
            LeftDown(v, e);
            return true;
        case CanvasEventKind::LeftUp:
        case CanvasEventKind::MiddleUp:
            ButtonUp(v, e);
            return true;
        case CanvasEventKind::MiddleDown:
            CancelGesture(v);
            v.panning = 1;
            v.panLastX = e.x;
            v.panLastY = e.y;
            window.SetFocus();
            window.SetCapture();
            return true;
        case CanvasEventKind::Wheel:
            CancelGesture(v);
            ZoomAboutPoint(v, std::pow(1.25, e.wheelDelta / 120.0), e.x, e.y);
            UpdateCursor(v, e.x, e.y);
            Invalidate(v);
            NotifyViewChanged(v);
            return true;
        case CanvasEventKind::Destroy:
            CanvasDetach(window);
            return false;
    }
    return false;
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
    Invalidate(v);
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

int CanvasPaletteIndex(const PageWindow* window) {
    const CanvasView* v = window ? window->canvas : nullptr;
    if (v == nullptr) {
        return -1;
    }
    if (v->placing) {
        return IsKind(v->pending, ObjectKind::Label) ? 3 : 4 + int(v->pending.symbol);
    }
    switch (v->tool) {
        case cmd::kWireTool:
            return 0;
        case cmd::kBusTool:
            return 1;
        case cmd::kJunctionTool:
            return 2;
        default:
            return -1;
    }
}

CursorShape CanvasCursorShape(const CanvasView& v) {
    return v.tool == cmd::kPanTool                              ? CursorShape::Hand
           : v.tool == cmd::kSelectTool && v.gesture == nullptr ? CursorShape::Arrow
                                                                : CursorShape::Cross;
}

}  // namespace kes
