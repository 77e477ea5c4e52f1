/*
 * Adapts Qt's printer and PDF writer to the core's PrintDevice. PagedDevice holds one QPainter for
 * the whole document: StartDocument names and opens the device and begins painting, each StartPage
 * after the first asks the device for a new sheet and builds a fresh QPainterSurface on the
 * painter, and EndDocument ends the painter before the device finishes. The two subclasses supply
 * only the device, its name and its new pages, and for PDF the opening and closing of the caller's
 * descriptor. Width and height are measured once, at construction, from the page layout's paint
 * rectangle at the chosen resolution.
 */
#include "qt/print_devices.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <optional>

#include "qt/qpainter_surface.h"
#include "qt/text.h"

namespace kes {
namespace {

// A paged device drawn with one painter; the document is the painter's life.
class PagedDevice : public PrintDevice {
  public:
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int Dpi() const override { return dpi_; }

    // pages_ restarts at 0 so that a document's first page never asks for a new sheet; Open comes
    // first because the painter cannot begin on a PDF writer whose file is not open.
    bool StartDocument(std::u16string_view name) override {
        Name(ToQString(name));
        pages_ = 0;
        return Open() && painter_.begin(Device());
    }
    // Once a start has failed or the document has ended, the painter is inactive and every page is
    // refused.
    bool StartPage() override {
        if (!painter_.isActive()) {
            return false;
        }
        // The first sheet comes with the document; every further one is asked for.
        if (pages_++ > 0 && !NewPage()) {
            return false;
        }
        // emplace destroys the previous page's surface first, and the new surface's constructor
        // sets the default pen and brush again, so every page starts from the same state with
        // empty caches.
        surface_.emplace(painter_, width_, height_);
        return true;
    }
    // Between pages, and before the first one, there is no surface and this returns null.
    Surface* PageSurface() override { return surface_ ? &*surface_ : nullptr; }
    bool EndPage() override {
        surface_.reset();
        return painter_.isActive();
    }
    // Ending the painter completes the document on the device before Finish checks it for write
    // errors.
    bool EndDocument() override {
        surface_.reset();
        return painter_.end() && Finish();
    }
    void Abort() override {
        surface_.reset();
        Drop();
        if (painter_.isActive()) {
            painter_.end();
        }
    }

  protected:
    // The paint rectangle in pixels at dpi becomes the page size reported to the core.
    void Measure(QPagedPaintDevice& device, int dpi) {
        dpi_ = dpi;
        const QRect area = device.pageLayout().paintRectPixels(dpi);
        width_ = area.width();
        height_ = area.height();
    }
    virtual bool Open() { return true; }
    virtual QPaintDevice* Device() = 0;
    virtual void Name(const QString& name) = 0;
    virtual bool NewPage() = 0;
    virtual bool Finish() { return true; }
    virtual void Drop() {}

  private:
    QPainter painter_;
    std::optional<QPainterSurface> surface_;
    int width_ = 0, height_ = 0, dpi_ = 0, pages_ = 0;
};

class PrinterDevice final : public PagedDevice {
  public:
    // The printer's own resolution, as chosen in the print dialog, sets the dpi.
    explicit PrinterDevice(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
        Measure(*printer_, printer_->resolution());
    }

  protected:
    QPaintDevice* Device() override { return printer_.get(); }
    void Name(const QString& name) override { printer_->setDocName(name); }
    bool NewPage() override { return printer_->newPage(); }
    void Drop() override { printer_->abort(); }

  private:
    std::unique_ptr<QPrinter> printer_;
};

class PdfDevice final : public PagedDevice {
  public:
    PdfDevice(int fd, const QPageSize& paper, QPageLayout::Orientation orientation, int dpi,
              std::string* writeError)
        : fd_(fd), writeError_(writeError), writer_(&file_) {
        writer_.setResolution(dpi);
        // Zero margins make the paint rectangle the whole sheet.
        writer_.setPageLayout(QPageLayout(paper, orientation, QMarginsF(0, 0, 0, 0)));
        writer_.setCreator(QStringLiteral("Kestrine"));
        Measure(writer_, dpi);
    }

  protected:
    // The descriptor stays its owner's, which replaces the target with it or closes it.
    bool Open() override {
        return file_.open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    }
    QPaintDevice* Device() override { return &writer_; }
    void Name(const QString& name) override { writer_.setTitle(name); }
    bool NewPage() override { return writer_.newPage(); }
    // A write error (a full disk or device, a reader gone) fails the document, whatever the
    // drawing made of it.
    bool Finish() override {
        // The flush pushes the buffered bytes out to the descriptor, and error() then catches a
        // failure from any earlier write as well.
        const bool written = file_.flush() && file_.error() == QFileDevice::NoError;
        Close();
        return written;
    }
    void Drop() override { Close(); }

  private:
    void Close() {
        // The cause is copied before close() so that it is still the file's last error.
        if (writeError_ != nullptr && file_.error() != QFileDevice::NoError) {
            *writeError_ = file_.errorString().toStdString();
        }
        file_.close();
    }

    int fd_;
    std::string* writeError_;
    QFile file_;
    QPdfWriter writer_;
};

}  // namespace

std::unique_ptr<PrintDevice> MakePrinterDevice(std::unique_ptr<QPrinter> printer) {
    return std::make_unique<PrinterDevice>(std::move(printer));
}

std::unique_ptr<PrintDevice> MakePdfDevice(int fd, const QPageSize& paper,
                                           QPageLayout::Orientation orientation, int dpi,
                                           std::string* writeError) {
    return std::make_unique<PdfDevice>(fd, paper, orientation, dpi, writeError);
}

}  // namespace kes
