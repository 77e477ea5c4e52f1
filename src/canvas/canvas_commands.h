// The canvas's share of the menu commands: tools, editing, zoom and grid on the active page.
#pragma once

#include <cstdint>

#include "canvas/canvas_view.h"

namespace kes {

// True when the canvas of window handled the command; false for a null window, a window without
// a canvas, or a command that is not the canvas's.
bool CanvasOnCommand(PageWindow* window, uint32_t id);

// Runs the object dialog on record; true when confirmed (record then holds the result).
bool EditObjectDialog(PageWindow& window, SchematicObject& record, bool placing);

}  // namespace kes
