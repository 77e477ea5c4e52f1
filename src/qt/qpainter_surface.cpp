/*
 * Implements the core's Surface drawing calls on a QPainter. Pens and brushes are kept as the
 * core's values and turned into Qt ones when they are selected, so CurrentPen and CurrentBrush
 * return exactly what was set. When the target is a 32-bit QImage, single pixels are written into
 * its memory and small ellipses are drawn once into cached sprites and then copied; otherwise both
 * go through the painter. Fonts are built once for each height and width pair and kept with their
 * ascent, which turns the core's top-of-text position into the painter's baseline.
 */
#include "qt/qpainter_surface.h"

#include <QFontMetrics>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kes {
namespace {

// Colors are always opaque; the alpha is left at its default.
QColor ToQColor(Color c) {
    return QColor(c.r, c.g, c.b);
}

}  // namespace

QPainterSurface::QPainterSurface(QPainter& painter, int width, int height, QImage* image)
    : painter_(painter), width_(width), height_(height), image_(image) {
    // Only 32-bit formats are kept, since pixels are written as one QRgb per pixel.
    if (image_ != nullptr && image_->format() != QImage::Format_RGB32 &&
        image_->format() != QImage::Format_ARGB32 &&
        image_->format() != QImage::Format_ARGB32_Premultiplied) {
        image_ = nullptr;  // pixels go through the painter then
    }
    // Shapes stay aliased so their pixels match exactly, while text is smoothed.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    // The default pen and brush are applied, so the painter agrees with pen_ and brush_ from the
    // start.
    SelectPen(pen_);
    SelectBrush(brush_);
}

void QPainterSurface::SelectPen(const Pen& pen) {
    pen_ = pen;
    QPen q(ToQColor(pen.color));
    if (pen.width <= 1) {
        // A one-pixel line leaves out its last pixel with a flat cap.
        q.setWidth(0);
        q.setCapStyle(Qt::FlatCap);
    } else {
        // Wide pens end half their width beyond each point, as a raster device's wide pens do.
        // Square ends keep Qt on its fast path for wide lines; round ends cost a curve per line
        // end and differ by no more than the corner pixels at these widths.
        q.setWidth(pen.width);
        q.setCapStyle(Qt::SquareCap);
        q.setJoinStyle(Qt::MiterJoin);
    }
    if (pen.style == PenStyle::Dotted) {
        // Dash lengths are in pen widths: one on, two off.
        q.setDashPattern({1.0, 2.0});
    }
    painter_.setPen(q);
}

void QPainterSurface::SelectBrush(const Brush& brush) {
    brush_ = brush;
    // Any style other than Solid leaves the shape unfilled.
    painter_.setBrush(brush.style == BrushStyle::Solid ? QBrush(ToQColor(brush.color))
                                                       : QBrush(Qt::NoBrush));
}

// right and bottom are exclusive: 0,0,10,5 fills 10 by 5 pixels, and an empty or inverted box
// fills nothing.
void QPainterSurface::FillRect(int left, int top, int right, int bottom, Color color) {
    if (right > left && bottom > top) {
        painter_.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(color));
    }
}

void QPainterSurface::Line(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) {
        return;  // a line to its own start paints nothing
    }
    painter_.drawLine(x1, y1, x2, y2);
}

// Every field takes part in the order, so two ellipses share a sprite only when their size, pen
// and brush all match.
bool QPainterSurface::EllipseKey::operator<(const EllipseKey& o) const {
    const auto tie = [](const EllipseKey& k) {
        return std::make_tuple(k.width, k.height, int(k.pen.style), k.pen.width, k.pen.color.r,
                               k.pen.color.g, k.pen.color.b, int(k.brush.style), k.brush.color.r,
                               k.brush.color.g, k.brush.color.b);
    };
    return tie(*this) < tie(o);
}

// Boxes exclude their right and bottom edge, hence the w - 1 and h - 1 for Qt's inclusive
// rectangles; boxes narrower or shorter than 2 draw nothing.
void QPainterSurface::Ellipse(int left, int top, int right, int bottom) {
    const int w = right - left, h = bottom - top;
    if (w < 2 || h < 2) {
        return;
    }
    constexpr int kLargestSprite = 64;
    if (image_ == nullptr || w > kLargestSprite || h > kLargestSprite) {
        painter_.drawEllipse(QRect(left, top, w - 1, h - 1));
        return;
    }
    const EllipseKey key{w, h, pen_, brush_};
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        // A pen of width 3 on a 10 by 8 ellipse gives a margin of 5 and a 20 by 18 sprite, copied
        // to left - 5, top - 5 so that the ellipse lands where it would have been drawn.
        const int margin = pen_.width + 2;  // room for the pen beyond the box
        QImage sprite(w + 2 * margin, h + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The sprite copies the painter's current pen and brush, which match the key because
        // SelectPen and SelectBrush set both.
        p.setPen(painter_.pen());
        p.setBrush(painter_.brush());
        p.drawEllipse(QRect(margin, margin, w - 1, h - 1));
        p.end();
        it = sprites_.emplace(key, Sprite{std::move(sprite), margin}).first;
    }
    painter_.drawImage(left - it->second.margin, top - it->second.margin, it->second.image);
}

void QPainterSurface::Rectangle(int left, int top, int right, int bottom) {
    if (right - left < 2 || bottom - top < 2) {
        return;
    }
    painter_.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void QPainterSurface::SetPixel(int x, int y, Color color) {
    // Points outside the surface are dropped, which also keeps the image write below within its
    // memory.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    if (image_ != nullptr) {
        reinterpret_cast<QRgb*>(image_->scanLine(y))[x] = qRgb(color.r, color.g, color.b);
        return;
    }
    // Without an image, the point is drawn with a one-pixel pen and the selected pen is put back
    // afterwards.
    QPen saved = painter_.pen();
    painter_.setPen(QPen(ToQColor(color), 0));
    painter_.drawPoint(x, y);
    painter_.setPen(saved);
}

void QPainterSurface::SetPixels(const PixelPoint* points, size_t count, Color color) {
    if (image_ == nullptr) {
        // The base class's version handles the painter path.
        Surface::SetPixels(points, count, color);
        return;
    }
    const QRgb rgb = qRgb(color.r, color.g, color.b);
    // The row stride and base pointer are read once for the whole batch.
    const qsizetype stride = image_->bytesPerLine();
    uchar* bits = image_->bits();
    for (size_t i = 0; i < count; ++i) {
        const PixelPoint p = points[i];
        if (p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_) {
            reinterpret_cast<QRgb*>(bits + p.y * stride)[p.x] = rgb;
        }
    }
}

QFont QPainterSurface::FontFor(const TextFont& font) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(font.height);
    // The face's own advance at this height decides how far it must be stretched to give the
    // asked character width.
    const double natural = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
    if (natural > 0) {
        // Qt accepts stretch factors from 1 to 4000, hence the clamp.
        f.setStretch(
            std::clamp(static_cast<int>(std::lround(100.0 * font.width / natural)), 1, 4000));
    }
    return f;
}

void QPainterSurface::Text(int x, int y, std::u16string_view text, const TextFont& font,
                           Color color) {
    if (text.empty()) {
        return;
    }
    // The cache key leaves out color, which is applied through the pen at each call.
    auto key = std::make_pair(font.height, font.width);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        QFont f = FontFor(font);
        it = fonts_.emplace(key, FontEntry{f, QFontMetrics(f).ascent()}).first;
    }
    const QPen saved = painter_.pen();
    painter_.setFont(it->second.font);
    painter_.setPen(ToQColor(color));
    // drawText puts its y on the baseline, so adding the ascent makes the given y the top of the
    // text.
    painter_.drawText(x, y + it->second.ascent,
                      QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    painter_.setPen(saved);
}

}  // namespace kes
