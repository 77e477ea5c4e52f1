// The program's icon, drawn here at every size rather than scaled from one picture, so the small
// sizes stay crisp: a page-coloured tile with a resistor on a wire and a junction dot.
#include "qt/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kes {

void PaintAppIcon(QPainter& p, double size) {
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
}

void PaintDocumentIcon(QPainter& p, double size) {
    const double s = size / 16.0;
    const QColor teal(20, 85, 75), page(255, 255, 255);
    // A sheet with its corner folded, and the program's drawing on it.
    QPainterPath sheet;
    sheet.moveTo(2.5 * s, 0.5 * s);
    sheet.lineTo(10 * s, 0.5 * s);
    sheet.lineTo(13.5 * s, 4 * s);
    sheet.lineTo(13.5 * s, 15.5 * s);
    sheet.lineTo(2.5 * s, 15.5 * s);
    sheet.closeSubpath();
    p.setPen(QPen(teal, std::max(1.0, 0.75 * s)));
    p.setBrush(page);
    p.drawPath(sheet);
    p.drawLine(QPointF(10 * s, 0.5 * s), QPointF(10 * s, 4 * s));
    p.drawLine(QPointF(10 * s, 4 * s), QPointF(13.5 * s, 4 * s));
    p.save();
    p.translate(2.5 * s, 5 * s);
    p.scale(11.0 / 16.0, 11.0 / 16.0);
    PaintAppIcon(p, size);
    p.restore();
}

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    PaintAppIcon(p, size);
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
