#pragma once

#include <QIcon>
#include <QImage>

class QPainter;

namespace kes {

// The program's icon in its seven sizes, 16 to 256 pixels.
QIcon AppIcon();
QImage AppIconImage(int size);

// The icons drawn at size x size on any painter (images, SVG): the program's, and its project
// files' (a folded sheet with the program's drawing).
void PaintAppIcon(QPainter& painter, double size);
void PaintDocumentIcon(QPainter& painter, double size);

}  // namespace kes
