/*
 * Turns a PageWindow's events into work on its CanvasView: moves and buttons go to the active tool
 * and the gesture tools, keys become canvas commands, and the wheel and middle button zoom and
 * pan. Panning, mouse capture and the gesture object are state these handlers share; CancelGesture
 * resets all three and runs before anything that starts a new gesture. Most handlers end by
 * redrawing and telling the frame the view changed.
 */
#include "canvas/canvas_input.h"

#include <cmath>

#include "canvas/canvas_commands.h"
#include "canvas/page_tool.h"

namespace kes {
namespace {

void Invalidate(CanvasView& v) {
    v.window->Invalidate();
}

void LeftDown(CanvasView& v, const CanvasEvent& e) {
    // Focus first so later keys reach the canvas; the cursor is updated before Press so the tool
    // sees the grid point under the click.
    v.window->SetFocus();
    UpdateCursor(v, e.x, e.y);
    if (ActiveTool(v).Press(v, e)) {
        // A gesture of its own is over.
        CancelGesture(v);
        Invalidate(v);
        NotifyViewChanged(v);
    }
}

// The left or the middle button came up: each gesture it ends, ends.
void ButtonUp(CanvasView& v, const CanvasEvent& e) {
    for (PageTool* tool : GestureTools(v)) {
        if (tool != nullptr) {
            tool->Release(v, e);
        }
    }
    // Either button coming up ends a pan, and the capture taken by BeginPan is released.
    v.panning = 0;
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
    // Ctrl+A without Alt selects all; other Ctrl or Alt combinations are left unhandled. Shift is
    // not checked, so Shift+W still picks the wire tool.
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
    // The change mark is set only when something was selected.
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
    for (PageTool* tool : GestureTools(v)) {
        if (tool != nullptr) {
            tool->Cancel(v);
        }
    }
    v.panning = 0;
    // The view owns the gesture object; deleting null does nothing, so a second cancel in a row
    // has nothing left to free.
    delete v.gesture;
    v.gesture = nullptr;
    if (v.window->HasCapture()) {
        v.window->ReleaseCapture();
    }
}

void BeginPan(CanvasView& v, int px, int py) {
    v.panning = 1;
    v.panLastX = px;
    v.panLastY = py;
    // Capture keeps moves arriving while the pointer leaves the window during a pan.
    v.window->SetCapture();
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
            // The pan step comes before the cursor update; Shift held during a move makes routes
            // go vertical first.
            if (v.panning) {
                PanStep(v, e.x, e.y);
            }
            v.routeVerticalFirst = e.shift;
            UpdateCursor(v, e.x, e.y);
            for (PageTool* tool : GestureTools(v)) {
                if (tool != nullptr) {
                    tool->Move(v);
                }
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
            window.SetFocus();
            BeginPan(v, e.x, e.y);
            return true;
        case CanvasEventKind::Wheel:
            CancelGesture(v);
            // One notch of 120 zooms by 1.25 about the pointer; a delta of -240 gives 1.25^-2 =
            // 0.64.
            ZoomAboutPoint(v, std::pow(1.25, e.wheelDelta / 120.0), e.x, e.y);
            UpdateCursor(v, e.x, e.y);
            Invalidate(v);
            NotifyViewChanged(v);
            return true;
        case CanvasEventKind::Destroy:
            CanvasDetach(window);
            // Returns false so the destroy event is not taken as handled.
            return false;
    }
    return false;
}

int CanvasPaletteIndex(const PageWindow* window) {
    const CanvasView* v = window ? window->canvas : nullptr;
    // -1 without a canvas; otherwise the active tool gives the palette index.
    return v != nullptr ? ActiveTool(*v).PaletteIndex(*v) : -1;
}

CursorShape CanvasCursorShape(const CanvasView& v) {
    return ActiveTool(v).Cursor();
}

}  // namespace kes
