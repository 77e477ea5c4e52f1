// The "Waveforms" window: the traces of a transient analysis or an AC sweep, painted by the
// waveform plot through the QPainter surface. The window forwards sizes, the wheel, drags, the
// pointer and keys to the plot, which decides; it holds the list of traces to choose and the
// export commands, whose file names come from the dialogs port.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "app/dialogs.h"
#include "simulation/results.h"
#include "waveform/waveform_plot.h"

namespace kes {

// The plot itself: paints the model and hands it the mouse.
class WaveformPlotWidget : public QWidget {
    Q_OBJECT
  public:
    WaveformPlotWidget(WaveformPlot& plot, QWidget* parent);
    QSize sizeHint() const override { return {720, 460}; }

  signals:
    void ViewChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    WaveformPlot& plot_;
    bool dragging_ = false;
    QPoint dragStart_;
};

class WaveformWindow : public QWidget {
    Q_OBJECT
  public:
    WaveformWindow(Dialogs& dialogs, QWidget* owner);

    // Replaces the results shown; the traces chosen stay by name.
    void SetResults(const SimulationResults& results);
    // A probe: shows the trace of that name, or the voltage of the net of that name.
    void AddTrace(const std::string& name);

    // The window's commands (its buttons run them).
    void ResetZoom();
    void ExportPlot();
    void ExportData();

    WaveformPlot& plot() { return plot_; }
    WaveformPlotWidget* plotWidget() const { return plotWidget_; }
    QListWidget* traceList() const { return traces_; }
    QLabel* status() const { return status_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FillTraceList();

    Dialogs& dialogs_;
    WaveformPlot plot_;
    WaveformPlotWidget* plotWidget_;
    QListWidget* traces_;
    QPushButton* reset_;
    QPushButton* exportPlot_;
    QPushButton* exportData_;
    QLabel* status_;
};

}  // namespace kes
