#include "qt/page_export.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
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

// Every sheet through the PDF device that Print Page to PDF uses, one per page id; writeError
// receives the system's cause when the output refused the document.
bool WritePdf(Project& project, const ExportOptions& options, int fd, std::string& writeError) {
    auto device = MakePdfDevice(fd, PageSizeOf(options.paper),
                                options.portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                                600, &writeError);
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
    }
    return ok;
}

bool WriteSvg(Project& project, const ExportOptions& options, QIODevice& file) {
    constexpr int kDpi = 300;
    const QSize size = SheetDots(options, kDpi);
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(kDpi);
    svg.setTitle(ToQString(kPrintDocumentName));
    QPainter painter;
    if (!painter.begin(&svg)) {
        return false;
    }
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    bool ok;
    {
        QPainterSurface surface(painter, size.width(), size.height());
        ok = RenderProjectPageForPrint(project, options.pageIds.front(), surface, size.width(),
                                       size.height(), kDpi);
    }
    return painter.end() && ok;
}

// The PNG is made in memory (it is small beside the sheet's own pixels) and written by the
// output, whose write errors name the cause; the image library would print its own first.
bool WritePng(Project& project, const ExportOptions& options, QByteArray& png, std::string& error) {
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
    QBuffer buffer(&png);
    if (!ok || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        error = "the page could not be drawn";
        return false;
    }
    return true;
}

}  // namespace

bool ExportPages(Project& project, const ExportOptions& options, platform::OutputFile& output,
                 std::string& error) {
    if (options.pageIds.empty()) {
        error = "no page to export";
        return false;
    }
    if (options.format == ExportFormat::Png) {
        QByteArray png;
        std::string drawError;
        if (!WritePng(project, options, png, drawError)) {
            error = "cannot write " + output.Name() + ": " + drawError;
            return false;
        }
        return output.Write(std::string_view(png.constData(), size_t(png.size())), error);
    }

    if (options.format == ExportFormat::Pdf) {
        std::string writeError;
        if (!WritePdf(project, options, output.Descriptor(), writeError)) {
            error = "cannot write " + output.Name() + ": " +
                    (writeError.empty() ? "the pages could not be drawn" : writeError);
            return false;
        }
        return true;
    }

    // The output's own descriptor: a temporary file, a device, a FIFO or standard output. The
    // handle stays the output's, which closes or commits it.
    QFile file;
    if (!file.open(output.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        error = "cannot write " + output.Name() + ": " + file.errorString().toStdString();
        return false;
    }
    const bool drawn = WriteSvg(project, options, file);
    // A write error (a full disk, /dev/full, a reader gone) is the cause to tell, whatever the
    // drawing made of it.
    file.flush();
    if (file.error() != QFileDevice::NoError) {
        error = "cannot write " + output.Name() + ": " + file.errorString().toStdString();
        return false;
    }
    file.close();
    if (!drawn) {
        error = "cannot write " + output.Name() + ": the page could not be drawn";
        return false;
    }
    return true;
}

bool ExportPages(Project& project, const ExportOptions& options, const std::string& out,
                 std::string& error) {
    platform::OutputFile output;
    return output.Open(out, {}, error) && ExportPages(project, options, output, error) &&
           output.Commit(error);
}

}  // namespace kes
