#include "qt/page_widget.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "canvas/canvas_paint.h"
#include "qt/dialogs.h"
#include "qt/qpainter_surface.h"

namespace kes {
namespace {

QColor ToQColor(Color c) {
    return QColor(c.r, c.g, c.b);
}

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

PageWidget::PageWidget(uint32_t pageId, QWidget* parent) : QWidget(parent) {
    this->pageId = pageId;
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted; nothing to erase first
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // the status line follows the pointer
    setCursor(Qt::ArrowCursor);
    setMinimumSize(64, 48);
}

PageWidget::~PageWidget() {
    int result;
    CanvasHandleMessage(*this, CanvasEvent{CanvasEventKind::Destroy}, result);
    CanvasDetach(*this);
}

void PageWidget::ShowError(std::u16string_view text, std::u16string_view caption) {
    QMessageBox box(QMessageBox::Critical,
                    QString::fromUtf16(caption.data(), qsizetype(caption.size())),
                    QString::fromUtf16(text.data(), qsizetype(text.size())), QMessageBox::Ok, this);
    box.exec();
}

bool PageWidget::RunObjectDialog(SchematicObject& record, bool placing) {
    ObjectDialog dialog(record, placing, this);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    record = dialog.record();
    return true;
}

bool PageWidget::Deliver(CanvasEvent event) {
    int result;
    const bool handled = CanvasHandleMessage(*this, event, result);
    FollowTool();
    return handled;
}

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
    const auto kind = event->button() == Qt::LeftButton     ? CanvasEventKind::LeftDown
                      : event->button() == Qt::RightButton  ? CanvasEventKind::RightDown
                      : event->button() == Qt::MiddleButton ? CanvasEventKind::MiddleDown
                                                            : CanvasEventKind::Paint;
    if (kind == CanvasEventKind::Paint ||
        !Deliver(EventAt(kind, event->position(), event->modifiers()))) {
        QWidget::mousePressEvent(event);
    }
}

void PageWidget::mouseReleaseEvent(QMouseEvent* event) {
    const auto kind = event->button() == Qt::LeftButton     ? CanvasEventKind::LeftUp
                      : event->button() == Qt::MiddleButton ? CanvasEventKind::MiddleUp
                                                            : CanvasEventKind::Paint;
    if (kind == CanvasEventKind::Paint ||
        !Deliver(EventAt(kind, event->position(), event->modifiers()))) {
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
    if (e.wheelDelta == 0 || !Deliver(e)) {
        QWidget::wheelEvent(event);
    }
}

void PageWidget::keyPressEvent(QKeyEvent* event) {
    CanvasEvent e{CanvasEventKind::KeyDown};
    const int key = event->key();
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
    // Another window took the input (a dialog, a message box, another application): the gesture
    // ends. Opening a menu of this window is no reason to drop a wire chain.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason &&
        (captured_ || event->reason() == Qt::ActiveWindowFocusReason)) {
        Deliver(CanvasEvent{CanvasEventKind::CancelMode});
    }
    QWidget::focusOutEvent(event);
}

void PageWidget::resizeEvent(QResizeEvent* event) {
    Deliver(CanvasEvent{CanvasEventKind::Resize});
    QWidget::resizeEvent(event);
}

void PageWidget::Compose(QPainter& painter) {
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    if (canvas == nullptr) {
        // Without a canvas: the page colour and a dot every 16 pixels.
        painter.fillRect(0, 0, w, h, ToQColor(kBackgroundColor));
        painter.setPen(QColor(135, 140, 145));
        for (int y = 16; y < height(); y += 16) {
            for (int x = 16; x < width(); x += 16) {
                painter.drawPoint(x, y);
            }
        }
        return;
    }
    const uint64_t key = CanvasBaseKey(*canvas, w, h);
    if (base_.size() != QSize(w, h) || key != baseKey_) {
        base_ = QImage(w, h, QImage::Format_RGB32);
        if (base_.isNull()) {
            painter.fillRect(0, 0, w, h, ToQColor(kBackgroundColor));  // no memory for the page
            baseKey_ = 0;
            return;
        }
        QPainter basePainter(&base_);
        QPainterSurface surface(basePainter, w, h, &base_);
        CanvasPaintBase(*canvas, surface);
        baseKey_ = key;
    }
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
    int result;
    if (canvas != nullptr) {
        CanvasHandleMessage(*this, CanvasEvent{CanvasEventKind::Paint}, result);
    }
    QPainter painter(this);
    Compose(painter);
}

}  // namespace kes
