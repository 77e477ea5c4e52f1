// The waveform plot as plain data and decisions, without a window system: the results shown, the
// traces chosen, the visible ranges (zoomed by the wheel or a dragged box, reset to the whole
// sweep), the cursor and the layout of panes, legend and axes on a surface of a given size.
// A window forwards its size and mouse to it and paints it with PaintWaveforms.
//
// Panes: a transient analysis shows voltages in one pane and source currents in a second one
// below it (only when a current is shown), each with its own auto-scaled axis; an AC sweep shows
// the magnitude in dB above and the phase in degrees below, both against a logarithmic frequency
// axis. All panes share the x axis, so the cursor reads every trace at one time or frequency.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/results.h"
#include "surface/surface.h"
#include "waveform/plot_axis.h"

namespace kes {

enum class PaneKind : uint8_t { Voltage, Current, Magnitude, Phase };

// A box of pixels; right and bottom are excluded.
struct PixelBox {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct PaneLayout {
    PaneKind kind;
    PixelBox box;                // the plot area of the pane
    double lo, hi;               // the y range shown
    double step;                 // between labelled y ticks
    bool manual;                 // zoomed by a box rather than fitted to the visible data
    std::vector<size_t> traces;  // indices into the results' traces drawn in it
};

// Rows kept free inside a pane above its highest value and below its lowest one, so that a trace
// at either end of the range is not hidden under the frame.
inline constexpr int kPaneInset = 5;
// The pixel row of a value in the pane, unrounded (it may lie far outside the pane), and back.
double PaneRow(const PaneLayout& pane, double value);
double PaneValue(const PaneLayout& pane, double row);

struct LegendEntry {
    size_t trace;
    Color color;
    int x, y;          // where its colour swatch starts (the text follows it)
    std::string text;  // the name and, with the cursor on the plot, its value there
};

struct PlotLayout {
    std::vector<PaneLayout> panes;  // top to bottom; empty when nothing can be drawn
    std::vector<AxisTick> xTicks;
    std::vector<LegendEntry> legend;
    std::string cursorText;  // "time = 1.0001ms", empty without a cursor
    std::string message;     // shown instead of panes when there is nothing to plot
};

struct TraceChoice {
    std::string name;
    bool shown;
    Color color;
};

inline constexpr TextFont kPlotFont{13, 7};

class WaveformPlot {
  public:
    // The size of the surface the plot is painted on, in pixels.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Replaces the results, with the voltages and the currents each in natural order of their
    // names (in the places the run gave each kind) and each AC phase unwrapped. Traces stay
    // chosen by name; when none of the chosen ones is in the new results, the first voltages
    // are shown. The zoom stays when the sweep is of the same kind and spans the same range, and
    // is reset otherwise.
    void SetResults(const SimulationResults& results);
    const SimulationResults& Results() const { return results_; }
    // Transient or AC results with at least one point.
    bool HasWaveforms() const { return hasWaveforms_; }
    bool LogX() const { return results_.analysis == Analysis::AcSweep; }

    // Every trace of the results, in their order, with whether it is shown and its colour.
    std::vector<TraceChoice> Choices() const;
    bool IsShown(size_t trace) const;
    // Shows or hides the trace of that name ("V(OUT)", "I(V1)"); false when there is none.
    bool SetShown(std::string_view name, bool shown);
    // A probe: shows the trace named (as SetShown) or the voltage of the net of that name. A name
    // the results do not have yet is kept and shown once results have it; gives whether it is
    // shown now.
    bool AddTrace(std::string_view name);
    Color TraceColor(size_t trace) const;

    // The x range in view, in axis units (seconds, or log10 of hertz on the AC sweep's axis).
    double ViewLo() const { return viewLo_; }
    double ViewHi() const { return viewHi_; }
    double FullLo() const { return fullLo_; }
    double FullHi() const { return fullHi_; }
    bool Zoomed() const;
    std::optional<std::pair<double, double>> ManualY(PaneKind kind) const {
        return manualY_[static_cast<size_t>(kind)];
    }

    // The wheel at pixel (x, y): steps > 0 zoom in (each by a quarter), < 0 out, keeping the
    // time or frequency under the pointer where it is. Zooming out stops at the whole sweep.
    void Wheel(int x, int y, double steps);
    // Zooms to a box dragged from (x1, y1) to (x2, y2): the time or frequency span of the box,
    // and the value span of the pane under its middle when the box is at least a few pixels
    // high. A box too narrow does nothing (false).
    bool ZoomToBox(int x1, int y1, int x2, int y2);
    // The whole sweep and fitted value axes again.
    void ResetZoom();
    // The box drawn while dragging, until cleared.
    void SetDragBox(int x1, int y1, int x2, int y2);
    void ClearDragBox() { dragBox_.reset(); }
    const std::optional<PixelBox>& DragBox() const { return dragBox_; }

    // The cursor follows the pointer over the plot area; outside it there is none.
    void SetCursor(int x, int y);
    void ClearCursor() { cursor_.reset(); }
    // The cursor's time or frequency (seconds or hertz), if there is a cursor.
    std::optional<double> CursorX() const;

    // The value of a trace at a time or frequency (seconds or hertz), interpolated linearly
    // between the neighbouring points along the axis (along log frequency on the AC sweep);
    // phase reads the AC phase. NaN outside the sweep or beside a point that is not a number.
    double ValueAt(size_t trace, bool phase, double x) const;

    // Where everything goes on a surface of the set size, with the value ranges fitted to the
    // data in view.
    PlotLayout Layout() const;

    // Pixel column of an x in axis units inside the plot area, and back.
    int XToPixel(double axisX) const;
    double PixelToX(int px) const;
    // The plot area's horizontal extent (the same for every pane).
    int PlotLeft() const;
    int PlotRight() const;

  private:
    bool Matches(std::string_view key, const SignalTrace& trace) const;
    void ClampView();
    double AxisX(double x) const;  // log10 on the AC axis

    SimulationResults results_;
    bool hasWaveforms_ = false;
    std::vector<std::string> chosen_;  // names and probed net names, in the order chosen
    int width_ = 640, height_ = 480;
    double fullLo_ = 0, fullHi_ = 1;
    double viewLo_ = 0, viewHi_ = 1;
    std::array<std::optional<std::pair<double, double>>, 4> manualY_;
    std::optional<double> cursor_;  // axis units
    std::optional<PixelBox> dragBox_;
};

// Whether name a comes before b in natural order: runs of digits compare by their number
// ("N2" before "N10" before "N100"), letters by their ASCII letter regardless of case, and names
// that still tie by their bytes.
bool NaturalLess(std::string_view a, std::string_view b);

// An AC phase in degrees made continuous: where one point differs from the one before by more
// than half a turn, that point and all after it are moved by whole turns, so that a phase that
// runs past -180 degrees goes on to -190 rather than jumping to +170. Points that are not
// numbers stay as they are and are passed over.
void UnwrapPhaseDegrees(std::vector<double>& phase);

// The panes of the layout a pane kind's y values come from: the AC phase or the values.
inline bool IsPhasePane(PaneKind kind) {
    return kind == PaneKind::Phase;
}

// The image a plot is exported as: the file's extension decides (.png or .svg, in any case), and
// the filter chosen in the dialog (0 PNG, 1 SVG) where the name has neither.
enum class PlotImageFormat { Png, Svg };
PlotImageFormat PlotImageFormatFor(std::string_view path, size_t filter);

// Paints the whole plot (background, grid, axes, traces, cursor, legend) on surface, which is
// the plot's size. Traces are clipped to their pane; a sweep with many more points than the pane
// has pixel columns is drawn as each column's lowest-to-highest span, so that a million points
// cost about as much as a few thousand.
void PaintWaveforms(const WaveformPlot& plot, Surface& surface);

}  // namespace kes
