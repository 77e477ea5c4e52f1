// The arithmetic of the page windows' arrangement and of the Window menu's list, kept out of the
// window system so it can be checked without a screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct WindowRect {
    int x, y, width, height;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Where the page window with the given place in the cascade goes inside an area of width x
// height: three quarters of the area, each window one step (a title bar) below and to the right
// of the one before, starting again at the top left when the next one would leave the area.
WindowRect CascadeRect(int index, int width, int height, int step);

// count windows one above the other (horizontal) or side by side, filling the area; the last one
// takes what the division leaves over.
std::vector<WindowRect> TileRects(int count, int width, int height, bool horizontal);

enum class Arrangement { Cascade, TileHorizontally, TileVertically };

// A page window as an arrangement sees it.
struct ArrangedWindow {
    bool minimized;
    bool active;
};
struct WindowPlace {
    size_t window;  // index into the windows given
    WindowRect rect;
};
// The places of the page windows in an area of width x height, in the order they are to be
// moved and raised. Tiles go in the order the windows are given (the order they were opened).
// A cascade takes them in their stacking order, bottom first, and ends with the active window,
// so that the window the keys act on lies on top with every title in view. Minimised windows
// stay where they are.
std::vector<WindowPlace> ArrangeWindows(Arrangement arrangement,
                                        const std::vector<ArrangedWindow>& windows, int width,
                                        int height, int cascadeStep);

// Where a results window (the Operating Point list) of width x height first goes: in the lower
// right corner of its owner, the main window (the frame as the window manager made it), a margin
// inside its edges, and moved into the work area where that would leave it.
WindowRect ResultsWindowPosition(const WindowRect& owner, int width, int height,
                                 const WindowRect& work);

// The lines that the Window menu lists below its own items: the first nine page windows, numbered
// with their mnemonics, and a line for the whole list when there are more. An active window
// beyond the ninth takes the ninth line, so the active one is always shown and checked.
struct WindowListEntry {
    uint32_t id;  // cmd::kFirstWindowListId + line, or cmd::kMoreWindows
    int window;   // index into the titles; -1 for the line of the whole list
    std::u16string label;
    bool checked;
};
inline constexpr int kWindowListLines = 9;
std::vector<WindowListEntry> WindowListEntries(const std::vector<std::u16string>& titles,
                                               int active);

}  // namespace kes
