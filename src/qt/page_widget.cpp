#include "qt/page_widget.h"

#include <QPainter>

#include <algorithm>

#include "canvas/canvas_paint.h"
#include "qt/qpainter_surface.h"

namespace kes {

PageWidget::PageWidget(uint32_t pageId, QWidget* parent) : QWidget(parent) {
    this->pageId = pageId;
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted; nothing to erase first
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setMinimumSize(64, 48);
}

PageWidget::~PageWidget() {
    CanvasDetach(*this);
}

QImage PageWidget::Render() {
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    if (buffer_.size() != QSize(w, h)) {
        buffer_ = QImage(w, h, QImage::Format_RGB32);
    }
    if (buffer_.isNull()) {
        return buffer_;
    }
    QPainter painter(&buffer_);
    QPainterSurface surface(painter, w, h, &buffer_);
    if (canvas != nullptr) {
        CanvasPaint(*canvas, surface);
    } else {
        // Without a canvas: the page colour and a dot every 16 pixels.
        surface.FillRect(0, 0, w, h, kBackgroundColor);
        for (int y = 16; y < h; y += 16) {
            for (int x = 16; x < w; x += 16) {
                surface.SetPixel(x, y, {135, 140, 145});
            }
        }
    }
    return buffer_;
}

void PageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& page = Render();
    if (page.isNull()) {
        painter.fillRect(rect(),
                         QColor(kBackgroundColor.r, kBackgroundColor.g, kBackgroundColor.b));
        return;
    }
    painter.drawImage(0, 0, page);
}

}  // namespace kes
