/*
 * Implements the parts palette's pure parts: item labels, the object a pick places, icon drawing
 * and the palette's screen position. Items 0 to 3 are wire, bus, junction and label, and each
 * later item is symbol index plus 4. Icons are drawn on a surface sized by PaletteIconSize, and
 * every pixel measure goes through MulDiv to scale from 96 dots per inch.
 */
#include "app/palette.h"

#include <algorithm>
#include <cstdlib>

#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"
#include "symbols/symbol_render.h"

namespace kes {
namespace {

constexpr Color kIconInk{20, 85, 75};
constexpr Color kWhite{255, 255, 255};

// Copies at most units - 1 characters and writes no terminator. Each caller zeroes the object
// first, so the field stays terminated.
void CopyText(char16_t* field, size_t units, std::u16string_view text) {
    text.substr(0, units - 1).copy(field, units - 1);
}

}  // namespace

// Index 0 to 3 reads the tool table and anything higher reads the catalog, with no bounds check.
std::u16string_view PaletteItemLabel(int index) {
    static constexpr std::u16string_view kTools[] = {u"Wire", u"Bus", u"Junction", u"Label"};
    return index < kPaletteFirstSymbolItem
               ? kTools[index]
               : SymbolDisplayName(uint32_t(index - kPaletteFirstSymbolItem));
}

bool PaletteTemplate(int index, SchematicObject& out) {
    out = SchematicObject{};
    if (index == 3) {
        out.kind = static_cast<uint32_t>(ObjectKind::Label);
        CopyText(out.value, kValueUnits, u"NET");
        return true;
    }
    if (index < kPaletteFirstSymbolItem || index >= kPaletteItemCount) {
        return false;
    }
    out.kind = static_cast<uint32_t>(ObjectKind::Component);
    out.symbol = uint32_t(index - kPaletteFirstSymbolItem);
    CopyText(out.value, kValueUnits, SymbolDefaultValue(out.symbol));
    return true;
}

// A zero divisor returns -1. MulDiv(-3, 1, 2) gives (3 + 1) / 2 = 2, negated to -2, so the half
// rounds away from zero.
int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(a) * b;
    const long long divisor = std::llabs(static_cast<long long>(c));
    const long long quotient = (std::llabs(product) + divisor / 2) / divisor;
    return static_cast<int>((product < 0) != (c < 0) ? -quotient : quotient);
}

IconSize PaletteIconSize(int dpi) {
    // At 120 dots per inch the icon is 72 * 120 / 96 = 90 by 48 * 120 / 96 = 60 pixels.
    return {MulDiv(72, dpi, 96), MulDiv(48, dpi, 96)};
}

void DrawPaletteIcon(Surface& dc, int index, int dpi) {
    const IconSize size = PaletteIconSize(dpi);
    const int w = size.width, h = size.height;
    dc.SelectPen({PenStyle::Solid, MulDiv(index == 1 ? 4 : 2, dpi, 96), kIconInk});
    dc.SelectBrush({BrushStyle::Solid, kWhite});
    dc.FillRect(0, 0, w, h, kWhite);
    if (index <= 1) {  // wire and bus: a step rising to the right; only the pen tells them apart
        dc.Line(w / 6, 3 * h / 4, w / 2, 3 * h / 4);
        dc.Line(w / 2, 3 * h / 4, w / 2, h / 4);
        dc.Line(w / 2, h / 4, 5 * w / 6, h / 4);
        return;
    }
    if (index == 2) {  // junction: a T with a dot of 9 pixels at any resolution
        dc.SelectBrush({BrushStyle::Solid, {0, 0, 0}});
        dc.Line(w / 6, h / 2, 5 * w / 6, h / 2);
        dc.Line(w / 2, h / 2, w / 2, h / 6);
        dc.Ellipse(w / 2 - 4, h / 2 - 4, w / 2 + 5, h / 2 + 5);
        return;
    }
    SchematicObject object{};
    if (index == 3) {
        object.kind = static_cast<uint32_t>(ObjectKind::Label);
        CopyText(object.value, kValueUnits, u"NET");
    } else {
        object.kind = static_cast<uint32_t>(ObjectKind::Component);
        object.symbol = uint32_t(index - kPaletteFirstSymbolItem);
    }
    // The icon is 10 units tall and the origin centres the anchor. At 96 dots per inch h is 48, s
    // is 4.8 and the origin is (-7.5, -5).
    const double s = h / 10.0;
    ViewTransform view{-w / (2 * s), -h / (2 * s), s};
    if (index == 3) {
        view.originX = -4.0;  // the label's anchor sits 4 units from the left edge
    }
    if (index != 3 && RoleOf(object.symbol) == SymbolRole::Ground) {
        view.originY -= 1.0;  // the ground symbols hang below their anchor
    }
    DrawSymbol(dc, view, object);
}

// Given an owner at x 100 with width 800 and a palette 200 wide, the palette's x is 900 - 24 - 200
// = 676. The outer max wins, so a palette wider than the work area keeps its left edge inside.
WindowRect PalettePosition(const WindowRect& owner, int width, int height, const WindowRect& work) {
    const int ownerRight = owner.x + owner.width;
    const int workRight = work.x + work.width, workBottom = work.y + work.height;
    return {std::max(work.x, std::min(ownerRight - 24 - width, workRight - width)),
            std::max(work.y, std::min(owner.y + 80, workBottom - height)), width, height};
}

}  // namespace kes
