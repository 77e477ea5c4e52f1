/*
 * Draws placed components and labels on a Surface through a ViewTransform. SymbolPen takes
 * symbol-local grid points, turns them by the object's rotation in quarter turns, adds the anchor,
 * and maps them to pixels with PageToPixel. DrawGraphic and DrawPinLead use it to draw the
 * graphics and pin leads of a definition's first unit, negating y for definitions whose y axis
 * grows upward. The reference and value texts come last and stay level, either above the symbol or
 * beside it. Each step puts back any pen or brush it selected.
 */
#include "symbols/symbol_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "platform/platform.h"
#include "symbols/symbol_definition.h"

namespace kes {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Local {
    double x, y;
};

// Draws in symbol-local grid units: points are turned by the rotation and placed at the anchor.
class SymbolPen {
  public:
    // Rotation counts quarter turns, so 5 behaves as 1.
    SymbolPen(Surface& dc, const ViewTransform& view, const SchematicObject& o)
        : dc_(dc), view_(view), ax_(o.x1), ay_(o.y1), rotation_(o.rotation % 4) {}

    // A point (1, 0) turned once becomes (0, 1), which lies below the anchor on screen.
    PixelPoint Pixel(Local p) const {
        for (uint32_t i = 0; i < rotation_; ++i) {
            p = {-p.y, p.x};  // a quarter turn clockwise on screen
        }
        return PageToPixel(view_, ax_ + p.x, ay_ + p.y);
    }

    void Line(Local a, Local b) {
        PixelPoint pa = Pixel(a), pb = Pixel(b);
        dc_.Line(pa.x, pa.y, pb.x, pb.y);
    }

    void Polyline(std::initializer_list<Local> points) {
        const Local* p = points.begin();
        for (size_t i = 1; i < points.size(); ++i) {
            Line(p[i - 1], p[i]);
        }
    }

    void Rect(Local a, Local b) {
        Line({a.x, a.y}, {b.x, a.y});
        Line({b.x, a.y}, {b.x, b.y});
        Line({b.x, b.y}, {a.x, b.y});
        Line({a.x, b.y}, {a.x, a.y});
    }

    void Circle(Local c, double r) {
        int p = std::max(1, static_cast<int>(r * view_.scale));
        PixelPoint pc = Pixel(c);
        dc_.Ellipse(pc.x - p, pc.y - p, pc.x + p + 1, pc.y + p + 1);
    }

    // Anticlockwise as seen, from start to end degrees, in segments of at most 11.25 degrees.
    void Arc(Local c, double r, double startDegrees, double endDegrees) {
        // A sweep that is not positive wraps around. From 300 to 30 degrees sweeps 90, which takes
        // ceil(90 / 11.25) = 8 segments. Equal angles draw a full circle.
        double sweep = endDegrees - startDegrees;
        if (sweep <= 0) {
            sweep += 360;
        }
        const int segments = std::max(1, static_cast<int>(std::ceil(sweep / 11.25)));
        Local from{};
        for (int i = 0; i <= segments; ++i) {
            const double a = (startDegrees + sweep * i / segments) * kPi / 180;
            // The sine is subtracted because screen y grows downward, so positive angles run
            // anticlockwise as seen.
            const Local to{c.x + r * std::cos(a), c.y - r * std::sin(a)};
            if (i > 0) {
                Line(from, to);
            }
            from = to;
        }
    }

    // The centre turns with the symbol; the strokes stay level and upright on the screen.
    void UprightSign(Local c, double size, bool plus) {
        // h is the half-length in pixels, and it is at least 1 at any zoom.
        const int h = std::max(1, static_cast<int>(view_.scale * size));
        const PixelPoint pc = Pixel(c);
        dc_.Line(pc.x - h, pc.y, pc.x + h, pc.y);
        if (plus) {
            dc_.Line(pc.x, pc.y - h, pc.x, pc.y + h);
        }
    }

    void TextAt(Local at, std::u16string_view text, const TextFont& font, Color color) {
        const PixelPoint p = Pixel(at);
        dc_.Text(p.x, p.y, text, font, color);
    }

    // The text is placed at the anchor plus its offset without turning by the rotation, so it
    // stays level. Fixed-capacity buffers are measured up to capacity, and an empty one draws
    // nothing.
    void Text(double tx, double ty, const char16_t* text, size_t capacity, const TextFont& font,
              Color color) {
        size_t length = platform::TextLength(text, capacity);
        if (length == 0) {
            return;
        }
        int x = static_cast<int>(std::floor((ax_ + tx - view_.originX) * view_.scale));
        int y = static_cast<int>(std::floor((ay_ + ty - view_.originY) * view_.scale));
        dc_.Text(x, y, {text, length}, font, color);
    }

    Surface& dc() { return dc_; }
    double scale() const { return view_.scale; }

  private:
    Surface& dc_;
    const ViewTransform& view_;
    double ax_, ay_;
    uint32_t rotation_;
};

// The pen's colour for an outline fill; the paper's for a background fill (white, as printed).
constexpr Color kPaperColor{255, 255, 255};

// The current pen and brush are saved and then replaced only when the graphic has its own stroke
// or fill. They are put back at the end, so later graphics draw with the caller's pen. For
// example, a stroke width of 0.2 at scale 10 gives a 2-pixel pen.
void DrawGraphic(SymbolPen& p, const SymbolGraphic& g, double ySign) {
    const auto at = [&](size_t i) { return Local{g.points[i].x, ySign * g.points[i].y}; };
    const size_t count = g.points.size();
    Surface& dc = p.dc();
    const Pen pen = dc.CurrentPen();
    const Brush brush = dc.CurrentBrush();
    const bool ownPen = g.strokeWidth > 0, ownBrush = g.fill != Fill::None;
    if (ownPen) {
        dc.SelectPen(
            {pen.style, std::max(1, static_cast<int>(g.strokeWidth * p.scale())), pen.color});
    }
    if (ownBrush) {
        dc.SelectBrush({BrushStyle::Solid, g.fill == Fill::Outline ? pen.color : kPaperColor});
    }
    switch (g.type) {
        case GraphicType::Line:
        case GraphicType::Polyline:
            for (size_t i = 1; i < count; ++i) {
                p.Line(at(i - 1), at(i));
            }
            break;
        case GraphicType::Rectangle:
            if (count >= 2) {
                // A filled rectangle is first painted with the brush over its normalised pixel box
                // and then outlined with four lines. This way the outline stays at the pen's width
                // whichever corners are given.
                if (g.fill != Fill::None) {
                    const PixelPoint a = p.Pixel(at(0)), b = p.Pixel(at(1));
                    dc.Rectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                                 std::max(a.y, b.y) + 1);
                }
                p.Rect(at(0), at(1));
            }
            break;
        case GraphicType::Circle:
            if (count >= 1) {
                p.Circle(at(0), g.radius);
            }
            break;
        case GraphicType::Arc:
            if (count >= 1) {
                p.Arc(at(0), g.radius, g.startDegrees, g.endDegrees);
            }
            break;
        case GraphicType::Text:
            if (count >= 1 && !g.text.empty()) {
                std::u16string text;
                platform::Utf8ToUtf16(g.text, text);
                const int height = std::max(1, static_cast<int>(g.size * p.scale()));
                // Width keeps SymbolFont's 1.2 : 0.7 proportion. A size of 1.2 at scale 10 gives a
                // height of 12 and a width of 7.
                const int width = std::max(1, static_cast<int>(g.size * 0.7 / 1.2 * p.scale()));
                p.TextAt(at(0), text, {height, width}, pen.color);
            }
            break;
        case GraphicType::UprightSign:
            if (count >= 1) {
                // Only the exact text "+" adds the vertical stroke; any other text draws a minus.
                p.UprightSign(at(0), g.size, g.text == "+");
            }
            break;
    }
    if (ownBrush) {
        dc.SelectBrush(brush);
    }
    if (ownPen) {
        dc.SelectPen(pen);
    }
}

// A pin's lead where the definition draws it rather than its graphics.
void DrawPinLead(SymbolPen& p, const PinDefinition& pin, double ySign) {
    // A length of zero means the graphics already draw the lead.
    if (pin.length <= 0 || pin.hidden) {
        return;
    }
    const Local from{double(pin.x), ySign * pin.y};
    // The table is indexed in PinDirection order (Right, Up, Left, Down). Up is negative y because
    // screen y grows downward. A pin at (0, 0) pointing Left with length 2 ends at (-2, 0).
    const double dx[] = {1, 0, -1, 0}, dy[] = {0, -1, 0, 1};
    const size_t d = static_cast<size_t>(pin.direction);
    p.Line(from, {from.x + dx[d] * pin.length, from.y + dy[d] * pin.length});
}

}  // namespace

// Adding 0.5 before flooring rounds halves upward: 12.5 becomes 13 and -0.5 becomes 0.
PixelPoint PageToPixel(const ViewTransform& view, double x, double y) {
    return {static_cast<int>(std::floor((x - view.originX) * view.scale + 0.5)),
            static_cast<int>(std::floor((y - view.originY) * view.scale + 0.5))};
}

// Quarter and three-quarter turns always put the texts beside the symbol. DrawComponent applies
// the same rule when it places them.
bool TextsBesideSymbol(const SchematicObject& object) {
    if (object.rotation % 2 == 1) {
        return true;
    }
    const SymbolDefinition* d = FindSymbol(object.symbol);
    return d != nullptr && d->textsBeside;
}

// Characters are 1.2 grid units high and 0.7 wide, each at least one pixel.
TextFont SymbolFont(double scale) {
    return {std::max(1, static_cast<int>(scale * 1.2)), std::max(1, static_cast<int>(scale * 0.7))};
}

void DrawComponent(Surface& dc, const ViewTransform& view, const SchematicObject& object,
                   const SymbolDefinition* definition) {
    const TextFont font = SymbolFont(view.scale);
    const Brush oldBrush = dc.CurrentBrush();
    // The hollow brush keeps closed shapes unfilled unless a graphic selects a fill of its own.
    // The text colour is taken from the pen the caller set.
    dc.SelectBrush({BrushStyle::Hollow, {0, 0, 0}});
    const Color textColor = dc.CurrentPen().color;

    SymbolPen p(dc, view, object);
    const SymbolUnit* unit = definition != nullptr ? FirstUnit(*definition) : nullptr;
    if (unit != nullptr) {  // an unknown symbol shows only its texts
        const double ySign = definition->yAxis == YAxis::Up ? -1 : 1;
        for (const SymbolGraphic& g : unit->graphics) {
            DrawGraphic(p, g, ySign);
        }
        for (const PinDefinition& pin : unit->pins) {
            DrawPinLead(p, pin, ySign);
        }
    }
    const bool beside =
        object.rotation % 2 == 1 || (definition != nullptr && definition->textsBeside);
    // Upright texts sit 7.2 and 5.7 grid units above the anchor, 1.5 apart. Beside texts sit 3
    // units to the right, at -2 and -0.5.
    p.Text(beside ? 3 : 0, beside ? -2 : -7.2, object.reference, kReferenceUnits, font, textColor);
    p.Text(beside ? 3 : 0, beside ? -0.5 : -5.7, object.value, kValueUnits, font, textColor);
    dc.SelectBrush(oldBrush);
}

void DrawSymbol(Surface& dc, const ViewTransform& view, const SchematicObject& object) {
    // Anything that is not a label is drawn as a component, including unknown symbol numbers,
    // which show only their texts.
    if (!IsKind(object, ObjectKind::Label)) {
        DrawComponent(dc, view, object, FindSymbol(object.symbol));
        return;
    }
    const Brush oldBrush = dc.CurrentBrush();
    dc.SelectBrush({BrushStyle::Hollow, {0, 0, 0}});
    SymbolPen p(dc, view, object);
    // The label mark is a diamond 0.7 grid units wide whose left corner is the anchor. It closes
    // by repeating its first point.
    p.Polyline({{0, 0}, {0.35, -0.35}, {0.7, 0}, {0.35, 0.35}, {0, 0}});
    p.Text(1, -1.5, object.value, kValueUnits, SymbolFont(view.scale), dc.CurrentPen().color);
    dc.SelectBrush(oldBrush);
}

}  // namespace kes
