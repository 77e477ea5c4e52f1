// The drawing port on QPainter: aliased lines that leave out their last pixel, shape boxes that
// exclude their right and bottom edge, and text in DejaVu Sans Mono at the asked pixel height and
// character width.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include <map>
#include <utility>

#include "surface/surface.h"

namespace kes {

class QPainterSurface : public Surface {
  public:
    // painter draws on a device of width x height pixels. When that device is image (32-bit RGB),
    // single pixels are written straight into it.
    QPainterSurface(QPainter& painter, int width, int height, QImage* image = nullptr);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SelectPen(const Pen& pen) override;
    Pen CurrentPen() const override { return pen_; }
    void SelectBrush(const Brush& brush) override;
    Brush CurrentBrush() const override { return brush_; }

    void FillRect(int left, int top, int right, int bottom, Color color) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void SetPixel(int x, int y, Color color) override;
    void SetPixels(const PixelPoint* points, size_t count, Color color) override;
    void Text(int x, int y, std::u16string_view text, const TextFont& font, Color color) override;

    // The Qt font that shows text at the given cell size.
    static QFont FontFor(const TextFont& font);

  private:
    QPainter& painter_;
    int width_, height_;
    QImage* image_;
    Pen pen_{PenStyle::Solid, 1, {0, 0, 0}};
    Brush brush_{BrushStyle::Solid, {255, 255, 255}};
    // Fonts and their ascents are looked up once per size: a page draws hundreds of texts.
    struct FontEntry {
        QFont font;
        int ascent;
    };
    std::map<std::pair<int, int>, FontEntry> fonts_;
    // Small outlined and filled ellipses (junction and lead-end dots, symbol circles) come in a
    // handful of sizes but by the thousand; each is drawn once into a sprite and then copied,
    // which gives the same pixels as drawing it each time.
    struct EllipseKey {
        int width, height;
        Pen pen;
        Brush brush;
        bool operator<(const EllipseKey& o) const;
    };
    struct Sprite {
        QImage image;
        int margin;
    };
    std::map<EllipseKey, Sprite> sprites_;
};

}  // namespace kes
