// The drawing port: what the symbol renderer and the canvas need of a 2D surface. Coordinates are
// integer pixels, y down. The rules are those of a classic raster device:
//  - a line does not paint its last pixel;
//  - an ellipse or rectangle box (left, top, right, bottom) excludes its right and bottom edge;
//  - shapes are outlined with the current pen and filled with the current brush;
//  - text is placed by the top-left corner of its first character cell.
// Implementations: the Qt binding (QPainter) and a recording surface for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kes {

struct Color {
    uint8_t r, g, b;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class PenStyle : uint8_t { Solid, Dotted };

struct Pen {
    PenStyle style;
    int width;
    Color color;
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : uint8_t { Solid, Hollow };

struct Brush {
    BrushStyle style;
    Color color;
    friend bool operator==(const Brush&, const Brush&) = default;
};

// A monospaced font given by its character height and average character width in pixels.
struct TextFont {
    int height;
    int width;
    friend bool operator==(const TextFont&, const TextFont&) = default;
};

struct PixelPoint {
    int x, y;
};

class Surface {
  public:
    virtual ~Surface() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    virtual void SelectPen(const Pen& pen) = 0;
    virtual Pen CurrentPen() const = 0;
    virtual void SelectBrush(const Brush& brush) = 0;
    virtual Brush CurrentBrush() const = 0;

    // Fills the box with a colour, no outline.
    virtual void FillRect(int left, int top, int right, int bottom, Color color) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    virtual void SetPixel(int x, int y, Color color) = 0;
    // Many single pixels of one colour; surfaces that can write them faster than one call each
    // override this.
    virtual void SetPixels(const PixelPoint* points, size_t count, Color color) {
        for (size_t i = 0; i < count; ++i) {
            SetPixel(points[i].x, points[i].y, color);
        }
    }
    virtual void Text(int x, int y, std::u16string_view text, const TextFont& font,
                      Color color) = 0;
};

}  // namespace kes
