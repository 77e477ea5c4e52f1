// A page window: an MDI child that carries one page's canvas and paints it off screen.
#pragma once

#include <QImage>
#include <QWidget>

#include "canvas/canvas_view.h"

namespace kes {

class PageWidget : public QWidget, public PageWindow {
    Q_OBJECT
  public:
    explicit PageWidget(uint32_t pageId, QWidget* parent = nullptr);
    ~PageWidget() override;

    void Invalidate() override { update(); }
    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }

    // The page as painted now, at the widget's size.
    QImage Render();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage buffer_;
};

}  // namespace kes
