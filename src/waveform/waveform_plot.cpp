/*
 * Implements WaveformPlot: SetResults orders the traces, unwraps each AC phase, finds the whole x
 * range, picks default traces and keeps or resets the zoom. Wheel, ZoomToBox and ClampView then
 * move the view inside that range. Layout builds the legend, panes and ticks from the stored
 * results, chosen names, view range, manual y ranges, cursor and size, and ValueAt supplies the
 * readings. The x range and cursor are held in axis units (log10 of hertz on the AC axis), so each
 * entry from pixels or raw values goes through AxisX or PixelToX.
 */
#include "waveform/waveform_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kes {
namespace {

// Room around the plot area: y labels and the pane's unit on the left, the x labels and the
// axis's name below, the legend rows above.
constexpr int kLeftMargin = 96;
constexpr int kRightMargin = 16;
constexpr int kTopPad = 6;
// Height of one legend row; the panes start one row plus six pixels below the last row's y.
constexpr int kLegendRow = 18;
// Vertical gap between panes, taken once for each pane after the first when pane height is shared
// out.
constexpr int kPaneGap = 24;
constexpr int kBottomMargin = 42;
constexpr int kSwatch = 20;  // the colour mark of a legend entry and the space after it
constexpr int kEntryGap = 18;
// At most this many voltages are chosen when none of the kept names matches a new run.
constexpr size_t kDefaultTraces = 4;
// Reserved per legend entry for its value, so that the legend does not jump as the cursor moves.
constexpr size_t kValueChars = 10;
// Legend room for the cursor text on the first row: 24 characters at 7 pixels, 168 pixels.
constexpr size_t kCursorChars = 24;

// Ten colours that stay apart on white and from each other.
constexpr Color kTraceColors[] = {{31, 119, 180},  {214, 39, 40}, {44, 160, 44},   {255, 127, 14},
                                  {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {90, 90, 90},
                                  {188, 189, 34},  {23, 190, 207}};

// Points a trace can be read at: the fewer of the x values and of its values or phases, so a
// shorter vector is never read past its end.
size_t PointCount(const SimulationResults& results, size_t trace, bool phase) {
    const SignalTrace& t = results.traces[trace];
    return std::min(results.x.size(), phase ? t.phase.size() : t.values.size());
}

// Fixed-point text with the given decimals, for example -3.14159 with 2 giving "-3.14". Magnitudes
// below 1e15 keep the text well inside the 64-byte buffer.
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
        return EngineeringText(value, 4);  // no run of forty digits from a broken result
    }
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

// A value as the legend and readout show it, with its unit.
std::string ValueText(double value, PaneKind kind) {
    // A reading outside the sweep comes in as NaN and shows as a dash.
    if (std::isnan(value)) {
        return "-";
    }
    switch (kind) {
        case PaneKind::Voltage:
            return EngineeringText(value, 4) + "V";
        case PaneKind::Current:
            return EngineeringText(value, 4) + "A";
        case PaneKind::Magnitude:
            return Fixed(value, 2) + "dB";
        case PaneKind::Phase:
            return Fixed(value, 1) + "deg";
    }
    return {};
}

}  // namespace

// Example: "N02" and "N10" tie on 'N', then compare the numbers 2 and 10 by digit count (1 against
// 2), so "N02" comes first.
bool NaturalLess(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Two numbers: without their leading zeros, the shorter is the smaller, and numbers
            // of one length compare digit by digit.
            size_t ai = i, bj = j;
            // A run of only zeros skips to its end and has length 0, so "0" and "00" are the same
            // number.
            while (ai < a.size() && a[ai] == '0') {
                ++ai;
            }
            while (bj < b.size() && b[bj] == '0') {
                ++bj;
            }
            size_t ae = ai, be = bj;
            while (ae < a.size() && digit(a[ae])) {
                ++ae;
            }
            while (be < b.size() && digit(b[be])) {
                ++be;
            }
            if (ae - ai != be - bj) {
                return ae - ai < be - bj;
            }
            // Digit runs of equal length compare as text, which matches their numeric order.
            const int c = a.substr(ai, ae - ai).compare(b.substr(bj, be - bj));
            if (c != 0) {
                return c < 0;
            }
            i = ae;
            j = be;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) {
            // Bytes compare unsigned, so bytes above 127 sort after every ASCII character.
            return static_cast<unsigned char>(lower(a[i])) <
                   static_cast<unsigned char>(lower(b[j]));
        }
        ++i;
        ++j;
    }
    // After number runs, i and j can differ. A name that is used up while the other still has
    // characters sorts first, as "N1" before "N1A".
    if (i < a.size() || j < b.size()) {
        return j < b.size();  // the one that ended first comes first
    }
    // Example: "N2" and "N02" tie as numbers, and the bytes put "N02" first; "ABC" and "abc" tie
    // without case, and "ABC" comes first.
    return a < b;
}

void UnwrapPhaseDegrees(std::vector<double>& phase) {
    double shift = 0;
    // Steps are measured between raw inputs, while the shift gathers the whole turns applied so
    // far.
    std::optional<double> previous;  // the last number before the shift was added
    for (double& p : phase) {
        // A non-finite point leaves previous untouched, so the next step spans the gap.
        if (!std::isfinite(p)) {
            continue;
        }
        if (previous) {
            const double step = p - *previous;
            // Example: -170, 170, 160. The step 340 rounds to one turn and makes the shift -360,
            // giving -190. The next step is -10, which rounds to zero turns, giving -200.
            shift -= 360 * std::round(step / 360);
        }
        previous = p;
        p += shift;
    }
}

double PaneRow(const PaneLayout& pane, double value) {
    // Example: box rows 100 to 200 with inset 5 give 89 rows. lo maps to row 194 and hi to row
    // 105. The max keeps a tiny pane from dividing by zero.
    const double rows = std::max(pane.box.Height() - 1 - 2 * kPaneInset, 1);
    return pane.box.bottom - 1 - kPaneInset - (value - pane.lo) / (pane.hi - pane.lo) * rows;
}

double PaneValue(const PaneLayout& pane, double row) {
    const double rows = std::max(pane.box.Height() - 1 - 2 * kPaneInset, 1);
    // The inverse of PaneRow: row 194 of that pane gives lo back.
    return pane.lo + (pane.box.bottom - 1 - kPaneInset - row) / rows * (pane.hi - pane.lo);
}

void WaveformPlot::SetSize(int width, int height) {
    // At least one pixel each way, so PlotRight and the pane heights stay defined.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

double WaveformPlot::AxisX(double x) const {
    // Frequencies at or below zero have no logarithm; the NaN they give is dropped by the isfinite
    // checks of callers.
    return LogX() ? (x > 0 ? std::log10(x) : std::nan("")) : x;
}

void WaveformPlot::SetResults(const SimulationResults& results) {
    // Kept before results_ is replaced, because Zoomed and the sweep comparison below need the old
    // run's state.
    const Analysis oldAnalysis = results_.analysis;
    const bool hadWaveforms = hasWaveforms_;
    const double oldLo = viewLo_, oldHi = viewHi_;
    const double oldFullLo = fullLo_, oldFullHi = fullHi_;
    const bool wasZoomed = hadWaveforms && Zoomed();
    results_ = results;
    // The voltages among themselves, and the currents among themselves, in natural order; each
    // kind keeps the places the run gave it.
    for (const bool current : {false, true}) {
        std::vector<size_t> places;
        std::vector<SignalTrace> kind;
        for (size_t i = 0; i < results_.traces.size(); ++i) {
            if (results_.traces[i].current == current) {
                places.push_back(i);
                kind.push_back(std::move(results_.traces[i]));
            }
        }
        std::stable_sort(kind.begin(), kind.end(), [](const SignalTrace& a, const SignalTrace& b) {
            return NaturalLess(a.name, b.name);
        });
        for (size_t k = 0; k < places.size(); ++k) {
            results_.traces[places[k]] = std::move(kind[k]);
        }
    }
    for (SignalTrace& t : results_.traces) {
        UnwrapPhaseDegrees(t.phase);
    }

    double lo = INFINITY, hi = -INFINITY;
    // An operating point adds no x, so its range stays empty and hasWaveforms_ is false.
    if (results_.analysis != Analysis::OperatingPoint) {
        for (double x : results_.x) {
            const double a = AxisX(x);
            if (std::isfinite(a)) {
                lo = std::min(lo, a);
                hi = std::max(hi, a);
            }
        }
    }
    // True only when at least one x value gave a finite axis value.
    hasWaveforms_ = lo <= hi;
    if (!hasWaveforms_) {
        lo = 0;
        hi = 1;
    } else if (lo == hi) {
        // One point: a decade either side on the frequency axis, half its time either side (or a
        // second around zero) on the time axis, so that it sits in the middle of the plot.
        const double half = LogX() ? 1 : (lo == 0 ? 1 : std::fabs(lo) * 0.5);
        lo -= half;
        hi += half;
    }
    fullLo_ = lo;
    fullHi_ = hi;

    // chosen_ is never cleared here, so names from earlier runs stay and are shown again once a
    // run has them.
    bool anyChosen = false;
    for (const SignalTrace& t : results_.traces) {
        for (const std::string& key : chosen_) {
            anyChosen = anyChosen || Matches(key, t);
        }
    }
    if (!anyChosen) {
        size_t added = 0;
        for (const SignalTrace& t : results_.traces) {
            // Voltages are taken in their sorted order.
            if (!t.current && added < kDefaultTraces) {
                chosen_.push_back(t.name);
                ++added;
            }
        }
        for (const SignalTrace& t : results_.traces) {
            // Currents only when there is no voltage to show.
            if (t.current && added < kDefaultTraces && added == 0) {
                chosen_.push_back(t.name);
                ++added;
            }
        }
    }

    // A run of the same analysis over the same sweep (the circuit changed, not the setup) keeps
    // the view on what the user was looking at.
    const double tolerance = (fullHi_ - fullLo_) * 1e-9;
    const bool keepZoom = wasZoomed && hasWaveforms_ && oldAnalysis == results_.analysis &&
                          std::fabs(oldFullLo - fullLo_) <= tolerance &&
                          std::fabs(oldFullHi - fullHi_) <= tolerance;
    if (keepZoom) {
        viewLo_ = oldLo;
        viewHi_ = oldHi;
        // The old view is clamped into the new whole range before it is used.
        ClampView();
    } else {
        ResetZoom();
        // A reset view also drops the cursor; the drag box is dropped in both cases.
        cursor_.reset();
    }
    dragBox_.reset();
}

bool WaveformPlot::Matches(std::string_view key, const SignalTrace& trace) const {
    // A net's name stands for its voltage only: a source and a net may share a name.
    return key == trace.name || (!trace.current && key == trace.target);
}

bool WaveformPlot::IsShown(size_t trace) const {
    if (trace >= results_.traces.size()) {
        return false;
    }
    for (const std::string& key : chosen_) {
        if (Matches(key, results_.traces[trace])) {
            return true;
        }
    }
    return false;
}

Color WaveformPlot::TraceColor(size_t trace) const {
    // Colour follows the trace's index in the sorted list: trace 12 gets colour 2.
    return kTraceColors[trace % std::size(kTraceColors)];
}

std::vector<TraceChoice> WaveformPlot::Choices() const {
    std::vector<TraceChoice> choices;
    for (size_t i = 0; i < results_.traces.size(); ++i) {
        choices.push_back({results_.traces[i].name, IsShown(i), TraceColor(i)});
    }
    return choices;
}

bool WaveformPlot::SetShown(std::string_view name, bool shown) {
    // Matches on the trace's full name only; the first trace of that name decides. The result is
    // true even when nothing changed.
    for (size_t i = 0; i < results_.traces.size(); ++i) {
        const SignalTrace& t = results_.traces[i];
        if (t.name != name) {
            continue;
        }
        // The name is added only when no key already shows the trace, which keeps duplicates out.
        if (shown && !IsShown(i)) {
            chosen_.push_back(t.name);
        } else if (!shown) {
            // Hiding erases every key that matches, including a net name that showed the trace.
            std::erase_if(chosen_, [&](const std::string& key) { return Matches(key, t); });
        }
        return true;
    }
    return false;
}

bool WaveformPlot::AddTrace(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    bool found = false;
    // The search stops at the first match, and the name is stored as given: a net name stays a net
    // name.
    for (size_t i = 0; i < results_.traces.size() && !found; ++i) {
        if (Matches(name, results_.traces[i])) {
            found = true;
            if (!IsShown(i)) {
                chosen_.emplace_back(name);
            }
        }
    }
    // A name no trace matches is kept once, for later runs, and the result is false.
    if (!found && std::find(chosen_.begin(), chosen_.end(), name) == chosen_.end()) {
        chosen_.emplace_back(name);
    }
    return found;
}

bool WaveformPlot::Zoomed() const {
    // Zoomed either by a narrower x view or by any pane's box-set y range.
    if (viewLo_ > fullLo_ || viewHi_ < fullHi_) {
        return true;
    }
    return std::any_of(manualY_.begin(), manualY_.end(),
                       [](const auto& y) { return y.has_value(); });
}

void WaveformPlot::ResetZoom() {
    viewLo_ = fullLo_;
    viewHi_ = fullHi_;
    // All four pane kinds lose their manual y ranges; the cursor is left as it is.
    for (auto& y : manualY_) {
        y.reset();
    }
}

void WaveformPlot::ClampView() {
    const double full = fullHi_ - fullLo_;
    // Example: a sweep from 0 to 1ms gives max(1e-12, 1e-15), so the narrowest view is 1e-12
    // seconds.
    const double least =
        std::max(full * 1e-9, std::max(std::fabs(fullLo_), std::fabs(fullHi_)) * 1e-12);
    double span = viewHi_ - viewLo_;
    // A view that has become infinite or NaN goes back to the whole sweep.
    if (!std::isfinite(viewLo_) || !std::isfinite(span)) {
        ResetZoom();
        return;
    }
    span = std::clamp(span, least, full);
    // Moves the view inside the whole range without changing its span.
    double lo = std::clamp(viewLo_, fullLo_, fullHi_ - span);
    viewLo_ = lo;
    viewHi_ = lo + span;
    // Set exactly to the whole range, so that rounding cannot leave Zoomed true.
    if (span >= full) {
        viewLo_ = fullLo_;
        viewHi_ = fullHi_;
    }
}

int WaveformPlot::PlotLeft() const {
    return kLeftMargin;
}

int WaveformPlot::PlotRight() const {
    // At least one column right of the left margin, so a narrow surface keeps a positive width.
    return std::max(width_ - kRightMargin, kLeftMargin + 1);
}

int WaveformPlot::XToPixel(double axisX) const {
    const double columns = PlotRight() - PlotLeft() - 1;
    // viewLo_ maps to PlotLeft and viewHi_ to PlotRight minus 1. Example: width 640 gives 527
    // columns, and the middle of the view lands at 96 + 263.5, rounded to 360.
    const double px = PlotLeft() + (axisX - viewLo_) / (viewHi_ - viewLo_) * columns;
    // Clamped before rounding, so a point far outside the view cannot overflow int.
    return static_cast<int>(std::lround(std::clamp(px, -1e9, 1e9)));
}

double WaveformPlot::PixelToX(int px) const {
    // The max keeps a plot area one column wide from dividing by zero.
    const double columns = std::max(PlotRight() - PlotLeft() - 1, 1);
    return viewLo_ + (px - PlotLeft()) / columns * (viewHi_ - viewLo_);
}

void WaveformPlot::Wheel(int x, int, double steps) {
    if (!hasWaveforms_ || !std::isfinite(steps) || steps == 0) {
        return;
    }
    // Example: one step divides the span by 1.25. Steps are clamped so pow cannot overflow.
    const double factor = std::pow(1.25, std::clamp(steps, -50.0, 50.0));
    // The pointer's x when it is over the plot area, otherwise the view's middle.
    const double anchor =
        x >= PlotLeft() && x < PlotRight() ? PixelToX(x) : (viewLo_ + viewHi_) / 2;
    const double span = (viewHi_ - viewLo_) / factor;
    // Zooming out past the whole sweep snaps to it exactly.
    if (span >= fullHi_ - fullLo_) {
        viewLo_ = fullLo_;
        viewHi_ = fullHi_;
        return;
    }
    // The anchor keeps its share of the view: anchor 0.5ms in 0 to 1ms with one step gives 0.1ms
    // to 0.9ms.
    viewLo_ = anchor - (anchor - viewLo_) / factor;
    viewHi_ = viewLo_ + span;
    ClampView();
}

bool WaveformPlot::ZoomToBox(int x1, int y1, int x2, int y2) {
    if (!hasWaveforms_) {
        return false;
    }
    x1 = std::clamp(x1, PlotLeft(), PlotRight() - 1);
    x2 = std::clamp(x2, PlotLeft(), PlotRight() - 1);
    // A box under three columns wide changes nothing.
    if (std::abs(x2 - x1) < 3) {
        return false;
    }
    // The value span comes from the pane as it is drawn now, before the x range changes.
    const PlotLayout layout = Layout();
    const int middle = (y1 + y2) / 2;
    for (const PaneLayout& pane : layout.panes) {
        // Panes do not overlap, so at most one pane takes the box.
        if (middle < pane.box.top || middle >= pane.box.bottom) {
            continue;
        }
        const int top = std::clamp(std::min(y1, y2), pane.box.top, pane.box.bottom - 1);
        const int bottom = std::clamp(std::max(y1, y2), pane.box.top, pane.box.bottom - 1);
        if (bottom - top >= 3) {
            // Stored as (value at the bottom row, value at the top row), that is low then high.
            manualY_[static_cast<size_t>(pane.kind)] =
                std::make_pair(PaneValue(pane, bottom), PaneValue(pane, top));
        }
    }
    const double lo = PixelToX(std::min(x1, x2));
    const double hi = PixelToX(std::max(x1, x2));
    viewLo_ = lo;
    viewHi_ = hi;
    ClampView();
    return true;
}

void WaveformPlot::SetDragBox(int x1, int y1, int x2, int y2) {
    // The right and bottom edges are excluded, so one is added to include the far corner.
    dragBox_ =
        PixelBox{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
}

void WaveformPlot::SetCursor(int x, int y) {
    if (!hasWaveforms_ || x < PlotLeft() || x >= PlotRight() || y < 0 || y >= height_) {
        cursor_.reset();
        return;
    }
    // Stored in axis units, so the cursor keeps its time or frequency while the view changes.
    cursor_ = PixelToX(x);
}

std::optional<double> WaveformPlot::CursorX() const {
    // A cursor left outside the view after a zoom is not reported, though it is still stored.
    if (!cursor_ || *cursor_ < viewLo_ || *cursor_ > viewHi_) {
        return std::nullopt;
    }
    return LogX() ? std::pow(10.0, *cursor_) : *cursor_;
}

// Example: points 1ms at 2V and 2ms at 4V read at 1.25ms give 2.5V. On AC the interpolation runs
// along log frequency.
double WaveformPlot::ValueAt(size_t trace, bool phase, double x) const {
    if (trace >= results_.traces.size() || !hasWaveforms_) {
        return std::nan("");
    }
    const std::vector<double>& xs = results_.x;
    const std::vector<double>& ys =
        phase ? results_.traces[trace].phase : results_.traces[trace].values;
    const size_t n = PointCount(results_, trace, phase);
    const double ax = AxisX(x);
    if (n == 0 || !std::isfinite(ax)) {
        return std::nan("");
    }
    // The sweep runs forward; the first point at or after x and the one before it.
    const size_t i =
        static_cast<size_t>(std::lower_bound(xs.begin(), xs.begin() + n, x) - xs.begin());
    if (i < n && xs[i] == x) {
        // An exact hit returns the stored value as it is.
        return ys[i];
    }
    if (i == 0 || i == n) {
        return std::nan("");
    }
    const double a0 = AxisX(xs[i - 1]), a1 = AxisX(xs[i]);
    const double y0 = ys[i - 1], y1 = ys[i];
    if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(y0) || !std::isfinite(y1) ||
        a1 <= a0) {
        return std::nan("");
    }
    return y0 + (y1 - y0) * (ax - a0) / (a1 - a0);
}

PlotLayout WaveformPlot::Layout() const {
    PlotLayout layout;
    if (!hasWaveforms_) {
        layout.message = results_.analysis == Analysis::OperatingPoint && !results_.traces.empty()
                             ? "An operating point has no waveforms: its values are on the page."
                             : "No waveforms: run a transient analysis or an AC sweep.";
        return layout;
    }
    const std::optional<double> cursor = CursorX();
    // Frequency is shown with 4 significant figures and time with 5.
    if (cursor) {
        layout.cursorText = (LogX() ? "frequency = " + EngineeringText(*cursor, 4) + "Hz"
                                    : "time = " + EngineeringText(*cursor, 5) + "s");
    }

    // The legend: the cursor's place first, then each shown trace, in rows as wide as the plot.
    const int right = PlotRight();
    int x = PlotLeft() + static_cast<int>(kCursorChars) * kPlotFont.width;
    int y = kTopPad;
    for (size_t i = 0; i < results_.traces.size(); ++i) {
        if (!IsShown(i)) {
            continue;
        }
        const SignalTrace& t = results_.traces[i];
        // Room for the name, a space and one value (two on AC: magnitude and phase), whether or
        // not the cursor is on. Example: "V(OUT)" on a transient needs 20 + 17·7 = 139 pixels.
        const size_t reserved = t.name.size() + 1 + kValueChars * (LogX() ? 2 : 1);
        const int width = kSwatch + static_cast<int>(reserved) * kPlotFont.width;
        // An entry wider than a whole row still goes at the row's start rather than wrapping
        // forever.
        if (x + width > right && x > PlotLeft()) {
            x = PlotLeft();
            y += kLegendRow;
        }
        std::string text = t.name;
        if (cursor) {
            text += ' ';
            if (LogX()) {
                text += ValueText(ValueAt(i, false, *cursor), PaneKind::Magnitude);
                text += ' ';
                text += ValueText(ValueAt(i, true, *cursor), PaneKind::Phase);
            } else {
                text += ValueText(ValueAt(i, false, *cursor),
                                  t.current ? PaneKind::Current : PaneKind::Voltage);
            }
        }
        layout.legend.push_back({i, TraceColor(i), x, y, std::move(text)});
        x += width + kEntryGap;
    }

    const int top = y + kLegendRow + 6;
    const int bottom = height_ - kBottomMargin;
    std::vector<PaneKind> kinds;
    if (LogX()) {
        kinds = {PaneKind::Magnitude, PaneKind::Phase};
    } else {
        bool voltage = false, current = false;
        for (size_t i = 0; i < results_.traces.size(); ++i) {
            if (IsShown(i)) {
                (results_.traces[i].current ? current : voltage) = true;
            }
        }
        // With nothing shown, one empty voltage pane is still laid out, so count is never zero.
        if (voltage || !current) {
            kinds.push_back(PaneKind::Voltage);
        }
        if (current) {
            kinds.push_back(PaneKind::Current);
        }
    }
    const int count = static_cast<int>(kinds.size());
    // Example: height 480 with one legend row gives top 30 and bottom 438. One pane is 408 high;
    // two panes are (408 − 24) / 2 = 192.
    const int paneHeight = (bottom - top - kPaneGap * (count - 1)) / count;
    // A surface too small gives only the message: no panes and no legend.
    if (right - PlotLeft() < 40 || paneHeight < 30) {
        layout.message = "The window is too small for the plot.";
        layout.legend.clear();
        return layout;
    }

    // The points in view: those between the view's ends, found by halving as the sweep runs
    // forward.
    const double rawLo = LogX() ? std::pow(10.0, viewLo_) : viewLo_;
    const double rawHi = LogX() ? std::pow(10.0, viewHi_) : viewHi_;
    const size_t first = static_cast<size_t>(
        std::lower_bound(results_.x.begin(), results_.x.end(), rawLo) - results_.x.begin());
    const size_t last = static_cast<size_t>(
        std::upper_bound(results_.x.begin(), results_.x.end(), rawHi) - results_.x.begin());

    for (int p = 0; p < count; ++p) {
        PaneLayout pane;
        pane.kind = kinds[static_cast<size_t>(p)];
        const int paneTop = top + p * (paneHeight + kPaneGap);
        pane.box = {PlotLeft(), paneTop, right, paneTop + paneHeight};
        const bool phase = IsPhasePane(pane.kind);
        for (size_t i = 0; i < results_.traces.size(); ++i) {
            if (IsShown(i) &&
                (LogX() || results_.traces[i].current == (pane.kind == PaneKind::Current))) {
                pane.traces.push_back(i);
            }
        }
        // About one y tick per 40 rows, and at least two.
        const int maxTicks = std::max(2, paneHeight / 40);
        const auto& manual = manualY_[static_cast<size_t>(pane.kind)];
        if (manual) {
            pane.manual = true;
            pane.lo = manual->first;
            pane.hi = manual->second;
            // A box-set range is kept as it is; only the tick step comes from MakeNiceRange.
            pane.step = MakeNiceRange(pane.lo, pane.hi, maxTicks).step;
        } else {
            pane.manual = false;
            double lo = INFINITY, hi = -INFINITY;
            for (size_t t : pane.traces) {
                const std::vector<double>& ys =
                    phase ? results_.traces[t].phase : results_.traces[t].values;
                // Clipped to the trace's own point count, as PointCount does.
                const size_t end = std::min(last, PointCount(results_, t, phase));
                for (size_t k = first; k < end; ++k) {
                    if (std::isfinite(ys[k])) {
                        lo = std::min(lo, ys[k]);
                        hi = std::max(hi, ys[k]);
                    }
                }
                // Zoomed between two points, the line between them is what shows.
                for (double at : {rawLo, rawHi}) {
                    const double v = ValueAt(t, phase, at);
                    if (std::isfinite(v)) {
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                }
            }
            // A pane with no finite value in view gets the range 0 to 1.
            if (lo > hi) {
                lo = 0;
                hi = 1;
            }
            const NiceRange nice = MakeNiceRange(lo, hi, maxTicks);
            pane.lo = nice.lo;
            pane.hi = nice.hi;
            pane.step = nice.step;
        }
        layout.panes.push_back(std::move(pane));
    }

    const int columns = right - PlotLeft();
    if (LogX()) {
        // About one x tick per 70 columns on the log axis and one per 90 on the linear one, at
        // least two.
        layout.xTicks = LogTicks(viewLo_, viewHi_, std::max(2, columns / 70));
    } else {
        const double step = MakeNiceRange(viewLo_, viewHi_, std::max(2, columns / 90)).step;
        layout.xTicks = LinearTicks(viewLo_, viewHi_, step);
    }
    return layout;
}

PlotImageFormat PlotImageFormatFor(std::string_view path, size_t filter) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot counts only after the last slash, so "out.d/plot" has no extension.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension(path.substr(dot + 1));
        for (char& c : extension) {
            // Only ASCII letters are lowered, so "PLOT.SVG" gives Svg.
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (extension == "svg") {
            return PlotImageFormat::Svg;
        }
        if (extension == "png") {
            return PlotImageFormat::Png;
        }
    }
    // Any filter other than 1 falls back to PNG.
    return filter == 1 ? PlotImageFormat::Svg : PlotImageFormat::Png;
}

}  // namespace kes
