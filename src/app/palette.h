// The parts palette's own rules: its 35 items (three drawing tools, the net label and the 31
// symbols), its hint texts, its icons, and where it stands beside the main window. What a pick
// does on the page and how the palette follows the page are the frame's (HandlePalettePick,
// SyncPaletteWithPage).
#pragma once

#include <string_view>

#include "app/window_layout.h"
#include "document/project.h"
#include "surface/surface.h"

namespace kes {

inline constexpr int kPaletteItemCount = 35;
inline constexpr int kPaletteFirstSymbolItem = 4;  // item index = symbol + 4

inline constexpr char16_t kPaletteHintEnabled[] =
    u"Click an icon, then click the page.\r\nR: rotate   Esc: finish   F2: edit value";
inline constexpr char16_t kPaletteHintDisabled[] =
    u"Create or open a schematic page\r\nto place components.";
inline constexpr char16_t kPalettePickRefusal[] =
    u"The component could not be selected for placement.";

// index must lie from 0 to 34.
std::u16string_view PaletteItemLabel(int index);

// The template a pick of item 3 to 34 hands to the page: a net label "NET", or a component of the
// item's symbol with the catalog's default value and no reference. False for the tool items and
// indexes out of range.
bool PaletteTemplate(int index, SchematicObject& out);

// Windows' rounding multiply-and-divide: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c);

// The size of every icon at a screen resolution: 72 x 48 pixels at 96 dots per inch.
struct IconSize {
    int width, height;
};
IconSize PaletteIconSize(int dpi);

// Draws icon index (0 to 34) on dc, a surface of PaletteIconSize(dpi): white ground, the object
// colour, pens scaled to the resolution.
void DrawPaletteIcon(Surface& dc, int index, int dpi);

// The palette's place beside its owner: 24 pixels inside the owner's right edge and 80 below its
// top, pulled back into the work area of the owner's screen.
WindowRect PalettePosition(const WindowRect& owner, int width, int height, const WindowRect& work);

// When the palette is placed. A window manager places the main window, and adds its frame, only
// after the window is shown, so the geometry it has before is no guide: the palette is placed
// once, when the main window is first on screen, and a show asked for before then waits for it.
class PalettePlacement {
  public:
    // The palette is asked to show or hide: true when its window is to follow now, false when
    // the request waits for the main window.
    bool Request(bool show) {
        if (!placed_) {
            showWaiting_ = show;
        }
        return placed_;
    }
    // The main window is on screen with the geometry the window system gave it. The first time,
    // the palette is placed now, and shown when a show was waiting; later, nothing happens.
    struct Step {
        bool place, show;
    };
    Step OwnerOnScreen() {
        const Step step{!placed_, !placed_ && showWaiting_};
        placed_ = true;
        showWaiting_ = false;
        return step;
    }
    // Whether the palette counts as shown: its window's own state once placed, else the wait.
    bool Visible(bool windowVisible) const { return placed_ ? windowVisible : showWaiting_; }

  private:
    bool placed_ = false;
    bool showWaiting_ = false;
};

}  // namespace kes
