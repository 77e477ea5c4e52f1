#include "qt/page_export.h"

#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include "canvas/canvas_print.h"
#include "qt/print_devices.h"
#include "qt/qpainter_surface.h"
#include "qt/text.h"

namespace kes {
namespace {

QPageSize PageSizeOf(Paper paper) {
    switch (paper) {
        case Paper::A3:
            return QPageSize(QPageSize::A3);
        case Paper::Letter:
            return QPageSize(QPageSize::Letter);
        case Paper::A4:
            break;
    }
    return QPageSize(QPageSize::A4);
}

QSize SheetDots(const ExportOptions& options, int dpi) {
    const QSize upright = PageSizeOf(options.paper).sizePixels(dpi);
    return options.portrait ? upright : upright.transposed();
}

bool WritePdf(Project& project, const ExportOptions& options, const QString& out,
              std::string& error) {
    auto device =
        MakePdfDevice(out, PageSizeOf(options.paper),
                      options.portrait ? QPageLayout::Portrait : QPageLayout::Landscape, 600);
    bool ok = device->StartDocument(kPrintDocumentName);
    for (size_t i = 0; ok && i < options.pageIds.size(); ++i) {
        ok = device->StartPage() && device->PageSurface() != nullptr &&
             RenderProjectPageForPrint(project, options.pageIds[i], *device->PageSurface(),
                                       device->Width(), device->Height(), device->Dpi()) &&
             device->EndPage();
    }
    ok = ok && device->EndDocument();
    if (!ok) {
        device->Abort();
        error = "cannot write " + out.toStdString();
    }
    return ok;
}

bool WriteSvg(Project& project, const ExportOptions& options, const QString& out,
              std::string& error) {
    constexpr int kDpi = 300;
    const QSize size = SheetDots(options, kDpi);
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        error = "cannot write " + out.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(kDpi);
    svg.setTitle(ToQString(kPrintDocumentName));
    bool ok;
    {
        QPainter painter(&svg);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        QPainterSurface surface(painter, size.width(), size.height());
        ok = RenderProjectPageForPrint(project, options.pageIds.front(), surface, size.width(),
                                       size.height(), kDpi);
    }
    if (!ok || !file.commit()) {
        error = "cannot write " + out.toStdString();
        return false;
    }
    return true;
}

bool WritePng(Project& project, const ExportOptions& options, const QString& out,
              std::string& error) {
    const QSize size = SheetDots(options, options.dpi);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        error = "not enough memory for a sheet of that size";
        return false;
    }
    image.fill(Qt::white);
    bool ok;
    {
        QPainter painter(&image);
        QPainterSurface surface(painter, size.width(), size.height());
        ok = RenderProjectPageForPrint(project, options.pageIds.front(), surface, size.width(),
                                       size.height(), options.dpi);
    }
    QSaveFile file(out);
    if (!ok || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        error = "cannot write " + out.toStdString();
        return false;
    }
    return true;
}

}  // namespace

bool ExportPages(Project& project, const ExportOptions& options, const std::string& out,
                 std::string& error) {
    if (options.pageIds.empty()) {
        error = "no page to export";
        return false;
    }
    const QString path = QString::fromStdString(out);
    switch (options.format) {
        case ExportFormat::Svg:
            return WriteSvg(project, options, path, error);
        case ExportFormat::Png:
            return WritePng(project, options, path, error);
        case ExportFormat::Pdf:
            break;
    }
    return WritePdf(project, options, path, error);
}

}  // namespace kes
