// The program's icon, drawn here at every size rather than scaled from one picture, so the small
// sizes stay crisp: a page-coloured tile with a resistor on a wire and a junction dot.
#include "qt/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kes {

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    const double s = size / 16.0;
    const QColor teal(20, 85, 75), page(250, 250, 247), blue(30, 110, 220);
    QRectF tile(0.5 * s, 0.5 * s, 15 * s, 15 * s);
    p.setPen(QPen(teal, std::max(1.0, 0.75 * s)));
    p.setBrush(page);
    p.drawRoundedRect(tile, 2.5 * s, 2.5 * s);

    QPen wire(teal, std::max(1.0, 1.1 * s), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(wire);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(2 * s, 8 * s);
    path.lineTo(4.5 * s, 8 * s);
    const double zig[] = {5.1, 6.3, 7.5, 8.7, 9.9, 11.1};
    for (int i = 0; i < 6; ++i) {
        path.lineTo(zig[i] * s, (i % 2 == 0 ? 5.8 : 10.2) * s);
    }
    path.lineTo(11.5 * s, 8 * s);
    path.lineTo(14 * s, 8 * s);
    p.drawPath(path);
    // A drop from the right lead with its junction dot.
    p.drawLine(QPointF(12.8 * s, 8 * s), QPointF(12.8 * s, 13.5 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    const double r = std::max(1.0, 1.2 * s);
    p.drawEllipse(QPointF(12.8 * s, 8 * s), r, r);
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    }
    return icon;
}

}  // namespace kes
