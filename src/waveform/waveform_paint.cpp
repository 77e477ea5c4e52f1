// Painting of the waveform plot through the Surface port: lines, filled boxes and text only.
#include <algorithm>
#include <cmath>
#include <limits>

#include "waveform/waveform_plot.h"

namespace kes {
namespace {

constexpr Color kBackground{255, 255, 255};
constexpr Color kFrame{96, 96, 96};
constexpr Color kGrid{226, 226, 226};
constexpr Color kMinorGrid{242, 242, 242};
constexpr Color kLabel{40, 40, 40};
constexpr Color kCursor{60, 60, 60};
constexpr int kTickLength = 4;

// Widens each byte to one UTF-16 unit. This is correct only for ASCII, which every label drawn
// here is.
std::u16string Utf16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

void DrawText(Surface& s, int x, int y, std::string_view text, Color color) {
    s.Text(x, y, Utf16(text), kPlotFont, color);
}

// Width as characters times kPlotFont.width, a fixed advance per character.
int TextWidth(std::string_view text) {
    return static_cast<int>(text.size()) * kPlotFont.width;
}

// The pane's y pixel of a value, unrounded (it may lie far outside the pane).
double YPixel(const PaneLayout& pane, double v) {
    // pane.lo maps to the bottom row (bottom - 1) and pane.hi to the top row. For a box from 10 to
    // 110 with lo 0 and hi 5, v = 5 gives 109 - 99 = 10. It needs hi != lo.
    return pane.box.bottom - 1 - (v - pane.lo) / (pane.hi - pane.lo) * (pane.box.Height() - 1);
}

// Cuts the segment to the box (Liang-Barsky) and draws what is inside it.
void ClippedLine(Surface& s, const PixelBox& box, double x1, double y1, double x2, double y2) {
    // Each p/q pair is one edge: left, right, top, bottom. The right and bottom limits are right -
    // 1 and bottom - 1, the box's last pixels.
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - box.left, box.right - 1 - x1, y1 - box.top, box.bottom - 1 - y1};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to an edge lies wholly outside it when q < 0. Otherwise that edge
        // does not limit it.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return;
            }
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p is where the segment enters across that edge and raises t0. A positive p is
        // where it leaves and lowers t1.
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return;
        }
    }
    const int ax = static_cast<int>(std::lround(x1 + t0 * dx));
    const int ay = static_cast<int>(std::lround(y1 + t0 * dy));
    const int bx = static_cast<int>(std::lround(x1 + t1 * dx));
    const int by = static_cast<int>(std::lround(y1 + t1 * dy));
    // A piece that rounds to one pixel is filled as a single pixel in the pen's colour, so it
    // still shows.
    if (ax == bx && ay == by) {
        s.FillRect(ax, ay, ax + 1, ay + 1, s.CurrentPen().color);
        return;
    }
    s.Line(ax, ay, bx, by);
}

// Holds references to the vectors, so it must not outlive them. count is the length both vectors
// have.
struct Series {
    const std::vector<double>& x;
    const std::vector<double>& y;
    size_t count;
};

// One trace in one pane: joined points while there are few per pixel column, and each column's
// span from its lowest to its highest value once there are many.
void DrawTrace(Surface& s, const WaveformPlot& plot, const PaneLayout& pane, const Series& series,
               Color color) {
    const bool log = plot.LogX();
    const double lo = plot.ViewLo(), hi = plot.ViewHi();
    // The view ends are in axis units (log10 on a log axis), while x holds raw values. The binary
    // searches need x in ascending order.
    const double rawLo = log ? std::pow(10.0, lo) : lo;
    const double rawHi = log ? std::pow(10.0, hi) : hi;
    const auto begin = series.x.begin(), end = series.x.begin() + static_cast<long>(series.count);
    // One point beyond each end of the view as well, so the line runs on to the edge.
    size_t first = static_cast<size_t>(std::lower_bound(begin, end, rawLo) - begin);
    size_t last = static_cast<size_t>(std::upper_bound(begin, end, rawHi) - begin);
    first = first > 0 ? first - 1 : 0;
    last = std::min(last + 1, series.count);
    if (first >= last) {
        return;
    }
    // scale maps lo to the left column and hi to the column at left + columns - 1.
    const int columns = pane.box.Width();
    const double scale = (columns - 1) / (hi - lo);
    const auto px = [&](double x) {
        // On a log axis an x at or below zero becomes NaN, which the code below treats as a gap.
        return pane.box.left + ((log ? (x > 0 ? std::log10(x) : NAN) : x) - lo) * scale;
    };

    // Up to two points per column are joined point by point. For example, 400 columns join up to
    // 800 points, and 801 points switch to one span per column.
    if (last - first <= static_cast<size_t>(columns) * 2) {
        s.SelectPen({PenStyle::Solid, 2, color});
        bool previous = false;
        double prevX = 0, prevY = 0;
        for (size_t i = first; i < last; ++i) {
            const double x = px(series.x[i]);
            const double y = YPixel(pane, series.y[i]);
            const bool finite = std::isfinite(x) && std::isfinite(y);
            if (finite && previous) {
                ClippedLine(s, pane.box, prevX, prevY, x, y);
            } else if (finite) {
                // A point with no finite neighbour before it; one with none after it either
                // gets a mark of its own, since no line will show it.
                const bool next = i + 1 < last && std::isfinite(px(series.x[i + 1])) &&
                                  std::isfinite(series.y[i + 1]);
                // Clamped before rounding, so a point far outside the pane still fits an int.
                const int cx = static_cast<int>(std::lround(std::clamp(x, -1e6, 1e6)));
                const int cy = static_cast<int>(std::lround(std::clamp(y, -1e6, 1e6)));
                // A lone point gets a 3 × 3 mark centred on it, cut to the box.
                if (!next && pane.box.Contains(cx, cy)) {
                    s.FillRect(std::max(cx - 1, pane.box.left), std::max(cy - 1, pane.box.top),
                               std::min(cx + 2, pane.box.right), std::min(cy + 2, pane.box.bottom),
                               color);
                }
            }
            // prevX and prevY are kept even when not finite, but they are only read when previous
            // is true.
            previous = finite;
            prevX = x;
            prevY = y;
        }
        return;
    }

    s.SelectPen({PenStyle::Solid, 1, color});
    struct Column {
        double lo, hi, first, last;
        bool any = false;
        bool broken = false;  // a point that is not a number before the column's first one
    };
    std::vector<Column> spans(static_cast<size_t>(columns));
    bool gap = false;
    for (size_t i = first; i < last; ++i) {
        const double x = px(series.x[i]);
        const double v = series.y[i];
        if (!std::isfinite(x) || !std::isfinite(v)) {
            gap = true;
            continue;
        }
        // Each point goes to the nearest column.
        const double c = std::floor(x - pane.box.left + 0.5);
        if (c < 0 || c >= columns) {
            continue;
        }
        Column& col = spans[static_cast<size_t>(c)];
        if (!col.any) {
            // A column's first point sets all four values. broken records whether a non-number
            // came before it.
            col = {v, v, v, v, true, gap};
        } else {
            col.lo = std::min(col.lo, v);
            col.hi = std::max(col.hi, v);
            col.last = v;
        }
        // Only a point that lands in a column clears the gap. Points falling outside the columns
        // leave it set.
        gap = false;
    }
    const Column* previous = nullptr;
    int previousColumn = 0;
    for (int c = 0; c < columns; ++c) {
        const Column& col = spans[static_cast<size_t>(c)];
        if (!col.any) {
            continue;
        }
        const double x = pane.box.left + c;
        // The last value of the previous filled column is joined to this column's first value,
        // bridging any empty columns between them. The join is skipped when a non-number came
        // between.
        if (previous != nullptr && !col.broken) {
            ClippedLine(s, pane.box, pane.box.left + previousColumn, YPixel(pane, previous->last),
                        x, YPixel(pane, col.first));
        }
        // The low-to-high span is cut to the box's rows. When top > bottom it lies wholly outside
        // and is not drawn.
        const double top = std::max(YPixel(pane, col.hi), double(pane.box.top));
        const double bottom = std::min(YPixel(pane, col.lo), double(pane.box.bottom - 1));
        if (top <= bottom) {
            const int y1 = static_cast<int>(std::lround(top));
            const int y2 = static_cast<int>(std::lround(bottom));
            s.Line(static_cast<int>(x), y1, static_cast<int>(x), y2 + 1);
        }
        previous = &col;
        previousColumn = c;
    }
}

// The unit text written at the left of each pane.
std::string_view UnitOf(PaneKind kind) {
    switch (kind) {
        case PaneKind::Voltage:
            return "V";
        case PaneKind::Current:
            return "A";
        case PaneKind::Magnitude:
            return "dB";
        case PaneKind::Phase:
            return "deg";
    }
    return "";
}

}  // namespace

void PaintWaveforms(const WaveformPlot& plot, Surface& s) {
    s.FillRect(0, 0, s.Width(), s.Height(), kBackground);
    const PlotLayout layout = plot.Layout();
    // A layout message replaces the whole plot. It is drawn centred, but never closer than 8
    // pixels to the left edge.
    if (!layout.message.empty()) {
        DrawText(s, std::max(8, (s.Width() - TextWidth(layout.message)) / 2),
                 s.Height() / 2 - kPlotFont.height / 2, layout.message, kLabel);
        return;
    }
    const SimulationResults& results = plot.Results();
    const int half = kPlotFont.height / 2;

    for (size_t p = 0; p < layout.panes.size(); ++p) {
        const PaneLayout& pane = layout.panes[p];
        const PixelBox& box = pane.box;
        // Only the bottom pane gets x labels; every pane gets the x tick marks.
        const bool bottomPane = p + 1 == layout.panes.size();

        // Grid first, so that traces and the frame lie over it.
        for (const AxisTick& tick : layout.xTicks) {
            const int x = plot.XToPixel(tick.value);
            // Grid lines are drawn strictly inside the box, keeping clear of the frame's columns.
            if (x > box.left && x < box.right - 1) {
                s.SelectPen({PenStyle::Solid, 1, tick.major ? kGrid : kMinorGrid});
                s.Line(x, box.top + 1, x, box.bottom - 1);
            }
        }
        // Computed once per pane and used for both the grid lines and the labelled ticks.
        const std::vector<AxisTick> yTicks = LinearTicks(pane.lo, pane.hi, pane.step);
        for (const AxisTick& tick : yTicks) {
            const int y = static_cast<int>(std::lround(YPixel(pane, tick.value)));
            if (y > box.top && y < box.bottom - 1) {
                s.SelectPen({PenStyle::Solid, 1, kGrid});
                s.Line(box.left + 1, y, box.right - 1, y);
            }
        }

        for (size_t t : pane.traces) {
            const SignalTrace& trace = results.traces[t];
            const bool phase = IsPhasePane(pane.kind);
            const std::vector<double>& ys = phase ? trace.phase : trace.values;
            // The shorter of x and the trace's values sets the count, so neither vector is read
            // past its end.
            const Series series{results.x, ys, std::min(results.x.size(), ys.size())};
            DrawTrace(s, plot, pane, series, plot.TraceColor(t));
        }

        s.SelectPen({PenStyle::Solid, 1, kFrame});
        s.SelectBrush({BrushStyle::Hollow, kBackground});
        // The frame lies one pixel outside the box, so it never covers the trace's pixels.
        s.Rectangle(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
        for (const AxisTick& tick : yTicks) {
            const int y = static_cast<int>(std::lround(YPixel(pane, tick.value)));
            if (y < box.top || y >= box.bottom) {
                continue;
            }
            s.Line(box.left - 1 - kTickLength, y, box.left - 1, y);
            // Labels end 4 pixels left of the tick, right-aligned, and are centred on its row.
            DrawText(s, box.left - kTickLength - 4 - TextWidth(tick.label), y - half, tick.label,
                     kLabel);
        }
        for (const AxisTick& tick : layout.xTicks) {
            const int x = plot.XToPixel(tick.value);
            if (x < box.left || x >= box.right) {
                continue;
            }
            // Minor x ticks are half the length of major ones.
            const int length = tick.major ? kTickLength : kTickLength / 2;
            s.Line(x, box.bottom, x, box.bottom + length);
            if (bottomPane && tick.major) {
                DrawText(s, x - TextWidth(tick.label) / 2, box.bottom + kTickLength + 3, tick.label,
                         kLabel);
            }
        }
        DrawText(s, 6, box.top + box.Height() / 2 - half, UnitOf(pane.kind), kLabel);
    }

    const PixelBox& lastBox = layout.panes.back().box;
    const std::string_view title = plot.LogX() ? "frequency (Hz)" : "time (s)";
    // The axis title is right-aligned under the last pane, one text line below the x labels.
    DrawText(s, lastBox.right - TextWidth(title),
             lastBox.bottom + kTickLength + 5 + kPlotFont.height, title, kLabel);

    if (const std::optional<double> cursor = plot.CursorX()) {
        // The cursor is kept in raw units. On a log axis it becomes log10 before XToPixel, which
        // takes axis units.
        const int x = plot.XToPixel(plot.LogX() ? std::log10(*cursor) : *cursor);
        s.SelectPen({PenStyle::Dotted, 1, kCursor});
        for (const PaneLayout& pane : layout.panes) {
            s.Line(x, pane.box.top, x, pane.box.bottom);
        }
    }
    if (const auto& box = plot.DragBox()) {
        s.SelectPen({PenStyle::Dotted, 1, kCursor});
        s.SelectBrush({BrushStyle::Hollow, kBackground});
        s.Rectangle(box->left, box->top, box->right, box->bottom);
    }

    // With no legend, the cursor text sits 6 pixels from the top.
    const int legendTop = layout.legend.empty() ? 6 : layout.legend.front().y;
    if (!layout.cursorText.empty()) {
        DrawText(s, plot.PlotLeft(), legendTop + 2, layout.cursorText, kLabel);
    }
    for (const LegendEntry& entry : layout.legend) {
        // Each legend entry is a 14 × 3 pixel colour swatch, with its text 20 pixels to the right.
        s.FillRect(entry.x, entry.y + 7, entry.x + 14, entry.y + 10, entry.color);
        DrawText(s, entry.x + 20, entry.y + 2, entry.text, kLabel);
    }
}

}  // namespace kes
