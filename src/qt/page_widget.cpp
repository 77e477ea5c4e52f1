/*
 * Turns a page window's Qt events into canvas events and paints the page. Mouse, wheel, key,
 * focus-loss and resize events become CanvasEvent values that go through Deliver to
 * CanvasHandleMessage, after which the cursor follows the canvas's current shape; an event the
 * canvas declines goes on to QWidget. Painting keeps the background, grid and committed objects in
 * a cached image, redrawn only when the size or the canvas revision changes, and draws the gesture
 * overlay fresh over it on each paint. The page's questions (errors, notices, the object dialog,
 * the printer, the PDF file) go to the Dialogs given at construction.
 */
#include "qt/page_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "canvas/canvas_paint.h"
#include "qt/print_devices.h"
#include "qt/qpainter_surface.h"
#include "qt/text.h"

namespace kes {
namespace {

QColor ToQColor(Color c) {
    return QColor(c.r, c.g, c.b);
}

// Coordinates are floored rather than truncated, so a point at (12.7, -0.5) becomes (12, -1) and
// not (12, 0).
CanvasEvent EventAt(CanvasEventKind kind, const QPointF& at, Qt::KeyboardModifiers modifiers) {
    CanvasEvent e{kind};
    e.x = static_cast<int>(std::floor(at.x()));
    e.y = static_cast<int>(std::floor(at.y()));
    e.shift = modifiers.testFlag(Qt::ShiftModifier);
    e.ctrl = modifiers.testFlag(Qt::ControlModifier);
    e.alt = modifiers.testFlag(Qt::AltModifier);
    return e;
}

}  // namespace

PageWidget::PageWidget(uint32_t pageId, Dialogs& dialogs, std::function<std::u16string()> pdfName,
                       QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), pdfName_(std::move(pdfName)) {
    // The parameter hides the inherited member of the same name, hence the explicit this->.
    this->pageId = pageId;
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted; nothing to erase first
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // the status line follows the pointer
    setCursor(Qt::ArrowCursor);
    setMinimumSize(64, 48);
}

// Destroy is sent straight to the canvas, not through Deliver, so no cursor change follows while
// the widget is being torn down.
PageWidget::~PageWidget() {
    CanvasHandleMessage(*this, CanvasEvent{CanvasEventKind::Destroy});
}

void PageWidget::ShowError(std::u16string_view text, std::u16string_view caption) {
    dialogs_.ShowMessage(OkMessage(text, caption, MessageIcon::Error));
}

bool PageWidget::RunObjectDialog(SchematicObject& record, bool placing, ObjectDialogLink* link) {
    return dialogs_.RunObjectDialog(record, placing, link);
}

void PageWidget::ShowNotice(std::u16string_view text, std::u16string_view caption) {
    dialogs_.ShowMessage(OkMessage(text, caption, MessageIcon::Information));
}

PrinterChoice PageWidget::ChoosePrinter() {
    return dialogs_.ChoosePrinter();
}

PdfFileChoice PageWidget::ChoosePdfFile() {
    // Without a name function, the offered name is Untitled.pdf.
    const FileChoice file = dialogs_.ChoosePdfFile(pdfName_ ? pdfName_() : u"Untitled.pdf");
    switch (file.status) {
        case FileChoice::Chosen:
            return {PdfFileChoice::Chosen, file.path};
        case FileChoice::Failed:
            return {PdfFileChoice::Failed, {}};
        case FileChoice::Cancelled:
            break;
    }
    // Cancelled, and any status not handled above, gives no path.
    return {PdfFileChoice::Cancelled, {}};
}

std::unique_ptr<PrintDevice> PageWidget::MakePdfDevice(int fd) {
    // The whole sheet at 600 dots per inch, A4 across.
    return kes::MakePdfDevice(fd, QPageSize(QPageSize::A4), QPageLayout::Landscape, 600);
}

// Every event passes here so that the cursor follows any tool change the event caused; the result
// tells the caller whether the canvas took the event.
bool PageWidget::Deliver(CanvasEvent event) {
    const bool handled = CanvasHandleMessage(*this, event);
    FollowTool();
    return handled;
}

// Without a canvas the cursor stays as it is.
void PageWidget::FollowTool() {
    if (canvas == nullptr) {
        return;
    }
    switch (CanvasCursorShape(*canvas)) {
        case CursorShape::Arrow:
            setCursor(Qt::ArrowCursor);
            break;
        case CursorShape::Cross:
            setCursor(Qt::CrossCursor);
            break;
        case CursorShape::Hand:
            setCursor(Qt::OpenHandCursor);
            break;
    }
}

void PageWidget::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    // Other buttons, such as back or forward, are never delivered; kind is still computed for them
    // but is not used once known is false.
    const bool known =
        button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
    const auto kind = button == Qt::LeftButton    ? CanvasEventKind::LeftDown
                      : button == Qt::RightButton ? CanvasEventKind::RightDown
                                                  : CanvasEventKind::MiddleDown;
    if (!known || !Deliver(EventAt(kind, event->position(), event->modifiers()))) {
        QWidget::mousePressEvent(event);
    }
}

void PageWidget::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    // Only left and middle releases reach the canvas; a right release goes straight to QWidget.
    const bool known = button == Qt::LeftButton || button == Qt::MiddleButton;
    const auto kind =
        button == Qt::LeftButton ? CanvasEventKind::LeftUp : CanvasEventKind::MiddleUp;
    if (!known || !Deliver(EventAt(kind, event->position(), event->modifiers()))) {
        QWidget::mouseReleaseEvent(event);
    }
}

void PageWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!Deliver(EventAt(CanvasEventKind::MouseMove, event->position(), event->modifiers()))) {
        QWidget::mouseMoveEvent(event);
    }
}

void PageWidget::wheelEvent(QWheelEvent* event) {
    CanvasEvent e = EventAt(CanvasEventKind::Wheel, event->position(), event->modifiers());
    e.wheelDelta = event->angleDelta().y();
    // Only the vertical turn is passed; a purely horizontal scroll has a zero y delta and goes to
    // QWidget without reaching the canvas.
    if (e.wheelDelta == 0 || !Deliver(e)) {
        QWidget::wheelEvent(event);
    }
}

void PageWidget::keyPressEvent(QKeyEvent* event) {
    CanvasEvent e{CanvasEventKind::KeyDown};
    const int key = event->key();
    // Only Escape, Delete, F2 and letters are translated. A letter keeps Qt's code, which is the
    // capital's character code, so a and A both give 65 (Qt::Key_A). Every other key becomes 0 and
    // goes to QWidget.
    e.key = key == Qt::Key_Escape                    ? kKeyEscape
            : key == Qt::Key_Delete                  ? kKeyDelete
            : key == Qt::Key_F2                      ? kKeyF2
            : (key >= Qt::Key_A && key <= Qt::Key_Z) ? key  // the capital letter's code
                                                     : 0;
    e.shift = event->modifiers().testFlag(Qt::ShiftModifier);
    e.ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    e.alt = event->modifiers().testFlag(Qt::AltModifier);
    if (e.key == 0 || !Deliver(e)) {
        QWidget::keyPressEvent(event);
    }
}

void PageWidget::focusOutEvent(QFocusEvent* event) {
    // The input went to another application, or a button is held and the input went elsewhere:
    // the gesture ends. The editor's own dialogs and message boxes (a refused click, the Place
    // dialog) and its menus leave a wire chain or a placement as it is.
    const Qt::FocusReason reason = event->reason();
    // Focus lost on a window change while the application has no active window means another
    // application took the input.
    const bool toOtherApplication =
        reason == Qt::ActiveWindowFocusReason && QApplication::activeWindow() == nullptr;
    // While the canvas holds the capture, only a popup or the menu bar may take the focus without
    // ending the gesture.
    const bool grabLost =
        captured_ && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason;
    if (toOtherApplication || grabLost) {
        Deliver(CanvasEvent{CanvasEventKind::CancelMode});
    }
    QWidget::focusOutEvent(event);
}

void PageWidget::resizeEvent(QResizeEvent* event) {
    // The canvas learns of the new size first; ClientWidth and ClientHeight already report it.
    Deliver(CanvasEvent{CanvasEventKind::Resize});
    QWidget::resizeEvent(event);
}

void PageWidget::Compose(QPainter& painter) {
    // Clamped to 1 so that a zero-sized widget still gets a valid image and fill.
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    if (canvas == nullptr) {
        // Without a canvas: the page colour and a dot every 16 pixels.
        painter.fillRect(0, 0, w, h, ToQColor(kBackgroundColor));
        painter.setPen(QColor(135, 140, 145));
        // These loops use the real size, so a widget 16 pixels or smaller in a direction gets no
        // dots.
        for (int y = 16; y < height(); y += 16) {
            for (int x = 16; x < width(); x += 16) {
                painter.drawPoint(x, y);
            }
        }
        return;
    }
    // Rebuilt when never built, when the last build failed, when the size changed, or when the
    // canvas's revision moved past the one painted.
    if (!baseValid_ || base_.size() != QSize(w, h) || canvas->revision != baseRevision_) {
        base_ = QImage(w, h, QImage::Format_RGB32);
        // Stays invalid until painting completes, so a failed allocation is retried on the next
        // paint.
        baseValid_ = false;
        if (base_.isNull()) {
            painter.fillRect(0, 0, w, h, ToQColor(kBackgroundColor));  // no memory for the page
            return;
        }
        QPainter basePainter(&base_);
        QPainterSurface surface(basePainter, w, h, &base_);
        CanvasPaintBase(*canvas, surface);
        baseRevision_ = canvas->revision;
        baseValid_ = true;
    }
    // The overlay is painted onto the target itself on each call and never into base_, so a moving
    // preview does not force a rebuild of the base.
    painter.drawImage(0, 0, base_);
    QPainterSurface overlay(painter, w, h);
    CanvasPaintOverlay(*canvas, overlay);
}

QImage PageWidget::Render() {
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter painter(&image);
    Compose(painter);
    return image;
}

// Paints every layer through CanvasPaint into a fresh image, leaving base_ and its revision
// untouched.
QImage PageWidget::RenderFull() {
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter painter(&image);
    QPainterSurface surface(painter, image.width(), image.height(), &image);
    if (canvas != nullptr) {
        CanvasPaint(*canvas, surface);
    }
    return image;
}

void PageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Compose(painter);
}

}  // namespace kes
