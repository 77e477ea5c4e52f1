/*
 * Hosts a waveform plot model in a Qt window and turns mouse, wheel, resize and key events into
 * calls on that model. WaveformPlotWidget paints the plot through a QPainter surface and emits
 * ViewChanged whenever the visible range may have moved. WaveformWindow owns the plot and wires
 * the widget, the checkable trace list and three buttons to it. SetResults and AddTrace change the
 * model, then rebuild the list and repaint. The exports ask Dialogs for a path, then either render
 * the plot in memory as PNG or SVG and write the bytes, or write the results as CSV.
 */
#include "qt/waveform_window.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>

#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "qt/qpainter_surface.h"
#include "qt/text.h"
#include "waveform/waveform_csv.h"

namespace kes {
namespace {

// The captions are UTF-16 because they are passed both to the Dialogs port and to ToQString.
constexpr char16_t kCaption[] = u"Waveforms";
constexpr char16_t kExportPlotCaption[] = u"Export Plot";
constexpr char16_t kExportDataCaption[] = u"Export Data";
// A drag shorter than this is a click, not a box.
constexpr int kDragThreshold = 3;

// The plot drawn as a PNG or an SVG document of the plot's size.
bool DrawImage(const WaveformPlot& plot, PlotImageFormat format, QByteArray& bytes) {
    // The image is rendered into a memory buffer first, so a drawing failure is known before any
    // bytes reach the file.
    const int w = plot.Width(), h = plot.Height();
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (format == PlotImageFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(w, h));
        // The view box matches the size, so one plot unit maps to one SVG unit.
        svg.setViewBox(QRect(0, 0, w, h));
        svg.setTitle(QStringLiteral("Waveforms"));
        QPainter painter;
        if (!painter.begin(&svg)) {
            return false;
        }
        {
            // The surface is scoped so that it is destroyed before painter.end() finishes the SVG.
            QPainterSurface surface(painter, w, h);
            PaintWaveforms(plot, surface);
        }
        return painter.end();
    }
    // A zero size or a failed allocation gives a null image, which is reported as a failure here.
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    {
        // The painter ends when this block closes, which must happen before image.save reads the
        // pixels.
        QPainter painter(&image);
        QPainterSurface surface(painter, w, h, &image);
        PaintWaveforms(plot, surface);
    }
    return image.save(&buffer, "PNG");
}

std::string PathOf(std::u16string_view path) {
    return platform::Utf8Text(path);
}

}  // namespace

WaveformPlotWidget::WaveformPlotWidget(WaveformPlot& plot, QWidget* parent)
    : QWidget(parent), plot_(plot) {
    setObjectName(QStringLiteral("plot"));
    // With tracking on, move events arrive without a pressed button, so the plot's cursor follows
    // the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 180);
    setCursor(Qt::CrossCursor);
}

void WaveformPlotWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPainterSurface surface(painter, width(), height());
    PaintWaveforms(plot_, surface);
}

void WaveformPlotWidget::resizeEvent(QResizeEvent* event) {
    // The model learns the new size before the next paint, so its layout matches the widget.
    plot_.SetSize(width(), height());
    QWidget::resizeEvent(event);
}

void WaveformPlotWidget::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    // One wheel notch reports 120, so it becomes 1.0 here; a fine-step wheel reporting 60 gives
    // 0.5. Only the vertical axis is used.
    plot_.Wheel(at.x(), at.y(), event->angleDelta().y() / 120.0);
    // The cursor is set again because the view under the pointer has just changed.
    plot_.SetCursor(at.x(), at.y());
    update();
    emit ViewChanged();
    event->accept();
}

void WaveformPlotWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragStart_ = event->position().toPoint();
    }
    event->accept();
}

void WaveformPlotWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    plot_.SetCursor(at.x(), at.y());
    // Only a move of at least kDragThreshold shows a box. For example, from (10,10) to (11,12) has
    // a Manhattan length of 3 and draws one; (11,11) has 2 and draws none.
    if (dragging_ && (at - dragStart_).manhattanLength() >= kDragThreshold) {
        plot_.SetDragBox(dragStart_.x(), dragStart_.y(), at.x(), at.y());
    }
    update();
}

void WaveformPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons, and the release that follows a double-click (which cleared dragging_), do
    // nothing here.
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    dragging_ = false;
    // The box overlay is removed whether or not the zoom is accepted. ViewChanged is emitted only
    // when ZoomToBox reports success.
    plot_.ClearDragBox();
    const QPoint at = event->position().toPoint();
    if ((at - dragStart_).manhattanLength() >= kDragThreshold &&
        plot_.ZoomToBox(dragStart_.x(), dragStart_.y(), at.x(), at.y())) {
        emit ViewChanged();
    }
    update();
}

void WaveformPlotWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // This override replaces the second press, and clearing dragging_ makes the release that
        // follows return early instead of zooming.
        dragging_ = false;
        plot_.ClearDragBox();
        plot_.ResetZoom();
        update();
        emit ViewChanged();
    }
}

void WaveformPlotWidget::leaveEvent(QEvent* event) {
    // Clearing the cursor keeps its readout from staying on the plot after the pointer has left.
    plot_.ClearCursor();
    update();
    QWidget::leaveEvent(event);
}

// A dialog-type window of the main window, with the buttons of a normal one: the window system
// keeps it above the main window, so that a click on the page (a probe) or a file dialog of the
// main window's (Export Plot, Export Data) does not bury it.
WaveformWindow::WaveformWindow(Dialogs& dialogs, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("Waveforms"));
    setWindowTitle(ToQString(kCaption));
    plotWidget_ = new WaveformPlotWidget(plot_, this);
    traces_ = new QListWidget(this);
    traces_->setObjectName(QStringLiteral("traces"));
    traces_->setMaximumWidth(200);
    reset_ = new QPushButton(QStringLiteral("Reset Zoom"), this);
    exportPlot_ = new QPushButton(QStringLiteral("Export Plot..."), this);
    exportData_ = new QPushButton(QStringLiteral("Export Data..."), this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Traces"), this));
    side->addWidget(traces_, 1);
    side->addWidget(reset_);
    side->addWidget(exportPlot_);
    side->addWidget(exportData_);
    auto* top = new QHBoxLayout;
    top->addLayout(side);
    top->addWidget(plotWidget_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(status_);
    resize(960, 560);

    // Fires when a check box is toggled. The trace is found by the item's text, which
    // FillTraceList set from the choice's name.
    connect(traces_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        plot_.SetShown(item->text().toStdString(), item->checkState() == Qt::Checked);
        plotWidget_->update();
    });
    connect(reset_, &QPushButton::clicked, this, &WaveformWindow::ResetZoom);
    connect(exportPlot_, &QPushButton::clicked, this, &WaveformWindow::ExportPlot);
    connect(exportData_, &QPushButton::clicked, this, &WaveformWindow::ExportData);
    // The Reset button is enabled only while the plot reports that it is zoomed.
    connect(plotWidget_, &WaveformPlotWidget::ViewChanged, this,
            [this] { reset_->setEnabled(plot_.Zoomed()); });
    FillTraceList();
}

void WaveformWindow::FillTraceList() {
    // Blocking signals keeps clear() and setCheckState() from firing itemChanged, which would call
    // SetShown back into the model.
    const QSignalBlocker blocker(traces_);
    traces_->clear();
    for (const TraceChoice& choice : plot_.Choices()) {
        QPixmap swatch(12, 12);
        swatch.fill(QColor(choice.color.r, choice.color.g, choice.color.b));
        auto* item =
            new QListWidgetItem(QIcon(swatch), QString::fromStdString(choice.name), traces_);
        // The items can be checked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(choice.shown ? Qt::Checked : Qt::Unchecked);
    }
    reset_->setEnabled(plot_.Zoomed());
    // The export buttons are disabled while the plot has no waveforms to draw or write.
    exportPlot_->setEnabled(plot_.HasWaveforms());
    exportData_->setEnabled(plot_.HasWaveforms());
}

void WaveformWindow::SetResults(const SimulationResults& results) {
    plot_.SetResults(results);
    FillTraceList();
    // Clearing the status keeps an earlier "written to" message from being read as describing the
    // new results.
    status_->clear();
    plotWidget_->update();
}

void WaveformWindow::AddTrace(const std::string& name) {
    plot_.AddTrace(name);
    FillTraceList();
    plotWidget_->update();
}

void WaveformWindow::ResetZoom() {
    plot_.ResetZoom();
    // The button is disabled directly here, since this path emits no ViewChanged.
    reset_->setEnabled(false);
    plotWidget_->update();
}

void WaveformWindow::ExportPlot() {
    static constexpr std::array<FileFilter, 2> kFilters = {
        FileFilter{u"PNG image (*.png)", u"png"}, FileFilter{u"SVG drawing (*.svg)", u"svg"}};
    const FilteredFileChoice choice =
        dialogs_.ChooseFileToWrite(kExportPlotCaption, kFilters, u"waveforms.png");
    if (choice.status != FileChoice::Chosen) {
        return;
    }
    const std::string path = PathOf(choice.path);
    std::string error;
    QByteArray bytes;
    platform::OutputFile output;
    output.RefuseUnreadFifo();
    // The file is opened before anything is drawn, so a path that cannot be opened is reported
    // without rendering.
    bool ok = output.Open(path, {}, error);
    // The format comes from the chosen path together with the filter the user picked.
    if (ok && !DrawImage(plot_, PlotImageFormatFor(path, choice.filter), bytes)) {
        error = "cannot write " + output.Name() + ": the plot could not be drawn";
        ok = false;
    }
    // The && chain runs Write only if everything before it succeeded, and Commit only after Write
    // succeeded. The first failure leaves its message in error.
    ok = ok && output.Write(std::string_view(bytes.constData(), size_t(bytes.size())), error) &&
         output.Commit(error);
    if (!ok) {
        const std::u16string text = FromQString(QString::fromStdString(error));
        dialogs_.ShowMessage(OkMessage(text, kExportPlotCaption, MessageIcon::Error));
        return;
    }
    status_->setText(QStringLiteral("Plot written to ") + QString::fromStdString(output.Name()));
}

void WaveformWindow::ExportData() {
    static constexpr std::array<FileFilter, 1> kFilters = {
        FileFilter{u"CSV table (*.csv)", u"csv"}};
    const FilteredFileChoice choice =
        dialogs_.ChooseFileToWrite(kExportDataCaption, kFilters, u"waveforms.csv");
    if (choice.status != FileChoice::Chosen) {
        return;
    }
    const std::string path = PathOf(choice.path);
    std::string error;
    // The CSV is written from the plot's current results.
    if (!WriteResultsCsv(plot_.Results(), path, error)) {
        const std::u16string text = FromQString(QString::fromStdString(error));
        dialogs_.ShowMessage(OkMessage(text, kExportDataCaption, MessageIcon::Error));
        return;
    }
    status_->setText(QStringLiteral("Data written to ") +
                     QString::fromStdString(platform::PrintableName(path)));
}

// Home does the same as the Reset Zoom button and Escape closes the window. All other keys go to
// QWidget.
void WaveformWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        ResetZoom();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kes
