// make_icons: writes the program's icon and its project files' icon into a hicolor icon theme
// folder, at 16 to 512 pixels and as scalable SVG.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>
#include <functional>

#include "qt/app_icon.h"

namespace {

// For each of the eight sizes it paints a fresh transparent PNG into root/NxN/context/name.png,
// then one SVG into root/scalable/context. It gives false at the first directory or file that
// cannot be made, and the files written before that stay on disk.
bool Write(const QString& root, const QString& context, const QString& name,
           const std::function<void(QPainter&, double)>& paint) {
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString dir = QStringLiteral("%1/%2x%2/%3").arg(root).arg(size).arg(context);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            // Only the 16-pixel image is painted without antialiasing.
            p.setRenderHint(QPainter::Antialiasing, size > 16);
            paint(p, size);
        }
        // mkpath also succeeds when the directory already exists, so running again into the same
        // folder overwrites the icons.
        if (!QDir().mkpath(dir) || !image.save(dir + "/" + name + ".png", "PNG")) {
            return false;
        }
    }
    const QString dir = root + "/scalable/" + context;
    if (!QDir().mkpath(dir)) {
        return false;
    }
    QSvgGenerator svg;
    svg.setFileName(dir + "/" + name + ".svg");
    svg.setSize(QSize(128, 128));
    svg.setViewBox(QRect(0, 0, 128, 128));
    svg.setTitle(name);
    QPainter p(&svg);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, 128);
    // end() finishes the SVG file, and its result is the function's result.
    return p.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_icons HICOLOR-DIR\n", stderr);
        return 2;
    }
    // The offscreen platform lets the tool run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program's name, so it never reads the directory argument as one of its
    // own options.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The document icon is only written once the program icon succeeded.
    if (!Write(root, QStringLiteral("apps"), QStringLiteral("kestrine"), kes::PaintAppIcon) ||
        !Write(root, QStringLiteral("mimetypes"), QStringLiteral("application-x-kestrine-project"),
               kes::PaintDocumentIcon)) {
        std::fprintf(stderr, "make_icons: cannot write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
