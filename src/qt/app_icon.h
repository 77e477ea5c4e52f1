#pragma once

#include <QIcon>
#include <QImage>

namespace kes {

// The program's icon in its seven sizes, 16 to 256 pixels.
QIcon AppIcon();
QImage AppIconImage(int size);

}  // namespace kes
