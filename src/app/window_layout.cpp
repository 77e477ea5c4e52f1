/*
 * Computes window geometry and the Window menu's lines as pure arithmetic with no shared state.
 * ArrangeWindows picks which page windows to place and in what order, then gives each either a
 * CascadeRect offset or the matching TileRects slot. ResultsWindowPosition puts a corner placement
 * inside the work area, and WindowListEntries builds the numbered menu lines with their command
 * ids.
 */
#include "app/window_layout.h"

#include <algorithm>

#include "canvas/command_ids.h"

namespace kes {

WindowRect CascadeRect(int index, int width, int height, int step) {
    const int w = std::max(1, width * 3 / 4), h = std::max(1, height * 3 / 4);
    step = std::max(1, step);
    // How many places fit before a window would reach past the area's right or bottom edge.
    const int places = std::max(1, std::min((width - w) / step, (height - h) / step) + 1);
    const int place = std::max(0, index) % places;
    return {place * step, place * step, w, h};
}

std::vector<WindowPlace> ArrangeWindows(Arrangement arrangement,
                                        const std::vector<ArrangedWindow>& windows, int width,
                                        int height, int cascadeStep) {
    const bool cascade = arrangement == Arrangement::Cascade;
    std::vector<size_t> order;
    size_t active = windows.size();
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].minimized) {
            continue;
        }
        // Only a cascade holds the active window back; tiles keep it at its given position.
        if (cascade && windows[i].active) {
            active = i;
        } else {
            order.push_back(i);
        }
    }
    // Appended last, the active window gets the largest cascade offset and is moved and raised
    // after all the others.
    if (active < windows.size()) {
        order.push_back(active);
    }
    const int n = int(order.size());
    // Tiles are counted over the windows that are not minimised only, so a minimised window leaves
    // no empty slot.
    const std::vector<WindowRect> rects =
        cascade ? std::vector<WindowRect>()
                : TileRects(n, width, height, arrangement == Arrangement::TileHorizontally);
    std::vector<WindowPlace> places;
    for (int i = 0; i < n; ++i) {
        places.push_back({order[size_t(i)],
                          cascade ? CascadeRect(i, width, height, cascadeStep) : rects[size_t(i)]});
    }
    return places;
}

WindowRect ResultsWindowPosition(const WindowRect& owner, int width, int height,
                                 const WindowRect& work) {
    constexpr int kSide = 24;    // inside the owner's right edge, as the palette keeps
    constexpr int kBottom = 48;  // above the owner's status line
    const int x = owner.x + owner.width - kSide - width;
    const int y = owner.y + owner.height - kBottom - height;
    // The min against the far edge is taken before the max, so a window wider or taller than the
    // work area lands on the work area's left or top edge.
    return {std::max(work.x, std::min(x, work.x + work.width - width)),
            std::max(work.y, std::min(y, work.y + work.height - height)), width, height};
}

std::vector<WindowRect> TileRects(int count, int width, int height, bool horizontal) {
    std::vector<WindowRect> rects;
    for (int i = 0; i < count; ++i) {
        if (horizontal) {
            const int h = height / count;
            // Example: three rows in height 100 are 33 high at y 0, 33 and 66, and the last row
            // takes 34; a count of zero yields no rects and never divides.
            rects.push_back({0, i * h, width, i == count - 1 ? height - i * h : h});
        } else {
            const int w = width / count;
            rects.push_back({i * w, 0, i == count - 1 ? width - i * w : w, height});
        }
    }
    return rects;
}

std::vector<WindowListEntry> WindowListEntries(const std::vector<std::u16string>& titles,
                                               int active) {
    std::vector<WindowListEntry> entries;
    const int count = static_cast<int>(titles.size());
    const int shown = std::min(count, kWindowListLines);
    for (int line = 0; line < shown; ++line) {
        int window = line;
        if (line == shown - 1 && active >= shown) {
            window = active;
        }
        const char16_t digit = static_cast<char16_t>(u'1' + line);
        entries.push_back({cmd::kFirstWindowListId + uint32_t(line), window,
                           std::u16string(u"&") + digit + u" " + titles[size_t(window)],
                           window == active});
    }
    if (count > kWindowListLines) {
        entries.push_back({cmd::kMoreWindows, -1, u"&More Windows...", false});
    }
    return entries;
}

}  // namespace kes
