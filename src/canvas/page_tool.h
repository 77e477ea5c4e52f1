// The tools of a page: each one a small object that answers the pointer and the keys in its own
// way. The tools keep no state of their own; what a gesture in progress needs (the wire chain's
// anchor, the drag tables, the band, the pending object) lives in the canvas record, where
// painting, printing and the frame read it. Only a gesture begun from outside with data of its
// own (a paste following the pointer, the placement of a part with its link) is an object with
// state, owned by the canvas while it runs.
#pragma once

#include <array>
#include <cstdint>

#include "canvas/canvas_input.h"
#include "canvas/canvas_view.h"

namespace kes {

class PageTool {
  public:
    virtual ~PageTool() = default;
    // A left click with this tool; the view's cursor is up to date. True when the tool is a
    // gesture of its own that the click has finished (the canvas then ends and frees it).
    virtual bool Press(CanvasView& view, const CanvasEvent& event) = 0;
    // The pointer moved and the view's cursor is up to date: a gesture of the tool in progress
    // follows it.
    virtual void Move(CanvasView& /*view*/) {}
    // The left button came up at the event's position.
    virtual void Release(CanvasView& /*view*/, const CanvasEvent& /*event*/) {}
    // R: true when the tool turned what it holds; false leaves R to the selection.
    virtual bool Rotate(CanvasView& /*view*/) { return false; }
    // Ends the tool's gesture in progress, if any, without its edit; committed edits stay.
    virtual void Cancel(CanvasView& /*view*/) {}
    // The preview of the tool's gesture in progress, with the pen and brush the caller chose.
    virtual void Paint(const CanvasView& /*view*/, Surface& /*dc*/) const {}
    virtual CursorShape Cursor() const { return CursorShape::Cross; }
    // The Parts Palette item that shows this tool; -1 for none.
    virtual int PaletteIndex(const CanvasView& /*view*/) const { return -1; }
    // The tool's name in the status line; nullptr where the tool has none of its own and the
    // placement's name stands for it.
    virtual const char16_t* StatusName(const CanvasView& /*view*/) const { return nullptr; }
};

// One object for each tool of the page. The Wire Tool and the Bus Tool are two objects of one
// kind that differ in the segments they add; Place Component and Place Label share the
// placement, which places whatever the view's pending object is.
PageTool& SelectionTool();
PageTool& WireTool();
PageTool& BusTool();
PageTool& JunctionTool();
PageTool& PlacementTool();
PageTool& PanTool();

// The object of a tool command (the view's `tool`); the Select Tool's for any other id.
PageTool& ToolFor(uint32_t commandId);

// The tool that the next click goes to: the gesture of its own when one runs, else the placement
// while one is armed, else the view's tool.
PageTool& ActiveTool(const CanvasView& view);

// Every tool whose gesture may be in progress, in the order their previews are drawn; the
// view's gesture of its own (nullptr when none) comes after the placement. Events that move or
// end a gesture go to all of them, and each acts only when the view says its gesture runs. (The
// pan is the view's own: the middle button pans under every tool, and the Pan Tool's click only
// begins it.)
std::array<PageTool*, 5> GestureTools(const CanvasView& view);

// The status line's name of what the page's pointer does: a drawing tool (wire, bus, junction,
// pan) keeps its name while it is chosen; under the Select Tool the name is that of what the
// pointer carries (a paste, a placement), or "Select".
const char16_t* ToolStatusName(const CanvasView& view);

}  // namespace kes
