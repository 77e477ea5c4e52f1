// A page window: an MDI child that carries one page's canvas, hands it the window's events and
// paints it.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "app/dialogs.h"
#include "canvas/canvas_input.h"
#include "canvas/canvas_view.h"

namespace kes {

class PageWidget : public QWidget, public PageWindow {
    Q_OBJECT
  public:
    // dialogs asks the page's questions (its failures, the object dialog, the printer); pdfName
    // gives the file name offered for a PDF.
    PageWidget(uint32_t pageId, Dialogs& dialogs, std::function<std::u16string()> pdfName,
               QWidget* parent = nullptr);
    ~PageWidget() override;

    void Invalidate() override { update(); }
    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    // As on the desktop's own rules for focus: the keyboard comes to the page, and its window
    // becomes the active one (a pick in the palette gives the keys back to the page).
    void SetFocus() override {
        activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
    void SetCapture() override { captured_ = true; }
    void ReleaseCapture() override { captured_ = false; }
    bool HasCapture() const override { return captured_; }
    void ShowError(std::u16string_view text, std::u16string_view caption) override;
    bool RunObjectDialog(SchematicObject& record, bool placing, ObjectDialogLink* link) override;
    void ShowNotice(std::u16string_view text, std::u16string_view caption) override;
    PrinterChoice ChoosePrinter() override;
    PdfFileChoice ChoosePdfFile() override;
    std::unique_ptr<PrintDevice> MakePdfDevice(int fd) override;
    QSize sizeHint() const override { return {640, 480}; }

    // The page as the window shows it now: the kept picture of the page with the gesture's
    // preview over it.
    QImage Render();
    // The same page painted from scratch, every layer.
    QImage RenderFull();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool Deliver(CanvasEvent event);
    void Compose(QPainter& painter);
    void FollowTool();

    Dialogs& dialogs_;
    std::function<std::u16string()> pdfName_;
    QImage base_;  // background, grid and committed objects, redrawn only when they change
    uint64_t baseRevision_ = 0;
    bool baseValid_ = false;
    bool captured_ = false;
};

}  // namespace kes
