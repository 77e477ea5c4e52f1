#include "canvas/canvas_commands.h"

namespace kes {

bool CanvasOnCommand(PageWindow* window, uint32_t /*id*/) {
    // The canvas's commands are being built; until then every command goes to the frame.
    return window != nullptr && window->canvas != nullptr && false;
}

}  // namespace kes
