// A surface that keeps every primitive drawn on it, with its pixel coordinates and the pen and
// brush in force, so tests can check the exact figures a drawing routine produces.
#pragma once

#include <string>
#include <vector>

#include "surface/surface.h"

namespace kes {

enum class PrimitiveKind : uint8_t { FillRect, Line, Ellipse, Rectangle, Pixel, Text };

struct Primitive {
    PrimitiveKind kind;
    int x1, y1, x2, y2;  // the line's ends or the box; a pixel or text position in x1, y1
    Pen pen;
    Brush brush;
    Color color;  // of a fill, a pixel or a text
    std::u16string text;
    TextFont font;
};

class RecordingSurface : public Surface {
  public:
    RecordingSurface(int width, int height) : width_(width), height_(height) {}

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SelectPen(const Pen& pen) override { pen_ = pen; }
    Pen CurrentPen() const override { return pen_; }
    void SelectBrush(const Brush& brush) override { brush_ = brush; }
    Brush CurrentBrush() const override { return brush_; }

    void FillRect(int left, int top, int right, int bottom, Color color) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void SetPixel(int x, int y, Color color) override;
    void Text(int x, int y, std::u16string_view text, const TextFont& font, Color color) override;

    const std::vector<Primitive>& primitives() const { return primitives_; }
    void Clear() { primitives_.clear(); }

    // Draws every recorded primitive again onto another surface, in order.
    void Replay(Surface& target) const;

  private:
    Primitive Make(PrimitiveKind kind, int x1, int y1, int x2, int y2) const;

    int width_, height_;
    Pen pen_{PenStyle::Solid, 1, {0, 0, 0}};
    Brush brush_{BrushStyle::Solid, {255, 255, 255}};
    std::vector<Primitive> primitives_;
};

}  // namespace kes
