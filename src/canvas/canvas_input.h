// The canvas's share of a page window's events: the clicks, moves and button releases handed to
// the tools (page_tool.h), the keys, the view's own pan and wheel zoom, and placement.
#pragma once

#include <cstdint>

#include "canvas/canvas_view.h"
#include "document/part_link.h"

namespace kes {

enum class CanvasEventKind {
    Resize,
    CancelMode,  // the window lost the input to another window
    KeyDown,
    MouseMove,
    LeftDown,
    LeftUp,
    RightDown,
    MiddleDown,
    MiddleUp,
    Wheel,
    Destroy,  // the window goes; the canvas frees itself
};

// Key codes of KeyDown: letters are their capitals; these are the others the canvas knows.
inline constexpr int kKeyEscape = 0x1B;
inline constexpr int kKeyDelete = 0x2E;
inline constexpr int kKeyF2 = 0x71;

struct CanvasEvent {
    CanvasEventKind kind;
    int x = 0, y = 0;  // client pixels
    bool shift = false, ctrl = false, alt = false;
    int key = 0;
    int wheelDelta = 0;  // 120 per notch, positive away from the user
};

inline constexpr char16_t kEditFailureText[] =
    u"The edit could not be applied. Check coordinate limits, unique component references, the "
    u"2048-object project limit, or available memory.";

// Handles one event; false when the window should do its own default handling.
bool CanvasHandleMessage(PageWindow& window, const CanvasEvent& event);

bool CanvasBeginPlacement(PageWindow& window, const SchematicObject& templateObject);
// As CanvasBeginPlacement for a component that is a part: every copy placed carries the link,
// added with it as one step of the history. False when the placement or the link is refused.
bool CanvasBeginPartPlacement(PageWindow& window, const SchematicObject& templateObject,
                              const PartLink& link);
int CanvasPaletteIndex(const PageWindow* window);
CursorShape CanvasCursorShape(const CanvasView& view);

void CancelGesture(CanvasView& view);
// Begins the view's pan at pixel (px, py): the pointer drags the page until a button comes up.
void BeginPan(CanvasView& view, int px, int py);
void UpdateCursor(CanvasView& view, int px, int py);
void SelectTool(CanvasView& view, uint32_t commandId);
void ComputeDragMoved(CanvasView& view);

// Shared with the commands: the notifications and the edit failure message.
void NotifyViewChanged(CanvasView& view);
void NotifyProjectChanged(CanvasView& view);
void ShowEditFailure(CanvasView& view);
void ClearSelection(CanvasView& view);
bool IsSelected(const CanvasView& view, uint32_t id);

}  // namespace kes
