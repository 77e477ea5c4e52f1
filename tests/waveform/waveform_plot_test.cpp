// The waveform plot's axes, zoom, cursor and painting, checked through the recording surface
// on results whose values are known by hand: an RC low-pass (R = 1k, C = 1u, RC = 1 ms) driven
// by a 1 V step, and its AC sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "surface/recording_surface.h"
#include "waveform/waveform_plot.h"

namespace kes {
namespace {

constexpr double kRc = 1e-3;
// 96 + 501 + 16: 500 pixel steps across the plot, so 5 ms make 10 us a pixel.
constexpr int kWidth = 613;
constexpr int kHeight = 400;

SignalTrace Voltage(const std::string& net, std::vector<double> values,
                    std::vector<double> phase = {}) {
    return {"V(" + net + ")", false, net, std::move(values), std::move(phase)};
}

SignalTrace Current(const std::string& source, std::vector<double> values,
                    std::vector<double> phase = {}) {
    return {"I(" + source + ")", true, source, std::move(values), std::move(phase)};
}

// 0..5 ms in 10 us steps.
SimulationResults RcTransient() {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    std::vector<double> in, out, current;
    for (int i = 0; i <= 500; ++i) {
        const double t = i * 1e-5;
        r.x.push_back(t);
        in.push_back(1.0);
        out.push_back(1.0 - std::exp(-t / kRc));
        current.push_back(-(1.0 - out.back()) / 1000.0);
    }
    r.traces = {Voltage("IN", in), Voltage("OUT", out), Current("V1", current)};
    return r;
}

// 1 Hz .. 1 MHz, 50 points a decade.
SimulationResults RcSweep() {
    SimulationResults r;
    r.analysis = Analysis::AcSweep;
    std::vector<double> db, phase, inDb, inPhase;
    for (int i = 0; i <= 300; ++i) {
        const double f = std::pow(10.0, i / 50.0);
        const double w = 2 * std::numbers::pi * f * kRc;
        r.x.push_back(f);
        db.push_back(-10 * std::log10(1 + w * w));
        phase.push_back(-std::atan(w) * 180 / std::numbers::pi);
        inDb.push_back(0);
        inPhase.push_back(0);
    }
    r.traces = {Voltage("IN", inDb, inPhase), Voltage("OUT", db, phase)};
    return r;
}

WaveformPlot PlotOf(const SimulationResults& results) {
    WaveformPlot plot;
    plot.SetSize(kWidth, kHeight);
    plot.SetResults(results);
    return plot;
}

RecordingSurface Paint(const WaveformPlot& plot) {
    RecordingSurface s(plot.Width(), plot.Height());
    PaintWaveforms(plot, s);
    return s;
}

std::vector<Primitive> TextsOf(const RecordingSurface& s) {
    std::vector<Primitive> texts;
    for (const Primitive& p : s.primitives()) {
        if (p.kind == PrimitiveKind::Text) {
            texts.push_back(p);
        }
    }
    return texts;
}

const Primitive* FindText(const RecordingSurface& s, std::u16string_view text) {
    for (const Primitive& p : s.primitives()) {
        if (p.kind == PrimitiveKind::Text && p.text == text) {
            return &p;
        }
    }
    return nullptr;
}

// The lines and marks drawn in a trace's colour.
std::vector<Primitive> TraceMarks(const RecordingSurface& s, Color color) {
    std::vector<Primitive> marks;
    for (const Primitive& p : s.primitives()) {
        if ((p.kind == PrimitiveKind::Line && p.pen.color == color) ||
            (p.kind == PrimitiveKind::FillRect && p.color == color && p.x2 - p.x1 <= 3)) {
            marks.push_back(p);
        }
    }
    return marks;
}

bool Inside(const PixelBox& box, const Primitive& p) {
    return box.Contains(p.x1, p.y1) &&
           box.Contains(std::max(p.x2 - 1, p.x1), std::max(p.y2 - 1, p.y1));
}

TEST(EngineeringText, WritesSpiceMultipliers) {
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {0.0025, 4, "2.5m"},    {1e6, 4, "1Meg"},         {-0.5, 3, "-500m"}, {999.96, 4, "1k"},
        {10e3, 3, "10k"},       {1.5e-9, 3, "1.5n"},      {0, 3, "0"},        {500, 1, "500"},
        {123456, 4, "123.5k"},  {2.2e-6, 3, "2.2u"},      {1e16, 3, "1e+16"}, {3e-18, 2, "3e-18"},
        {0.63212, 4, "632.1m"}, {1.59155e3, 4, "1.592k"}, {NAN, 3, "NaN"},    {INFINITY, 3, "inf"},
        {-INFINITY, 3, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EngineeringText(c.value, c.digits), c.text) << c.value;
    }
}

TEST(PlotAxis, NiceRangesAndTheirLabels) {
    NiceRange r = MakeNiceRange(0.03, 4.93, 5);
    EXPECT_DOUBLE_EQ(r.lo, 0);
    EXPECT_DOUBLE_EQ(r.hi, 5);
    EXPECT_DOUBLE_EQ(r.step, 1);
    r = MakeNiceRange(-1.2, 0.7, 4);
    EXPECT_DOUBLE_EQ(r.step, 0.5);
    EXPECT_DOUBLE_EQ(r.lo, -1.5);
    EXPECT_DOUBLE_EQ(r.hi, 1);
    r = MakeNiceRange(0, 9.7, 4);  // 2.5 is one of the steps
    EXPECT_DOUBLE_EQ(r.step, 2.5);
    EXPECT_DOUBLE_EQ(r.hi, 10);
    // A flat trace gets a range around its value; zero gets one of a unit either side.
    r = MakeNiceRange(5, 5, 5);
    EXPECT_LT(r.lo, 5);
    EXPECT_GT(r.hi, 5);
    r = MakeNiceRange(0, 0, 5);
    EXPECT_DOUBLE_EQ(r.lo, -1);
    EXPECT_DOUBLE_EQ(r.hi, 1);

    std::vector<std::string> labels;
    for (const AxisTick& t : LinearTicks(0, 1e-3, 2e-4)) {
        labels.push_back(t.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "200u", "400u", "600u", "800u", "1m"}));
    labels.clear();
    // Multiples of 0.1 are not exact doubles; neither the labels nor zero show it.
    for (const AxisTick& t : LinearTicks(-0.3, 0.3, 0.1)) {
        labels.push_back(t.label);
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"-300m", "-200m", "-100m", "0", "100m", "200m", "300m"}));
    labels.clear();
    // Close ticks far from zero keep the digits that tell them apart.
    for (const AxisTick& t : LinearTicks(1.0001, 1.0004, 1e-4)) {
        labels.push_back(t.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"1.0001", "1.0002", "1.0003", "1.0004"}));
}

TEST(PlotAxis, LogTicksLabelDecadesAndCrowdedOnesEveryFew) {
    std::vector<std::string> labels;
    int minor = 0;
    for (const AxisTick& t : LogTicks(0, 6, 10)) {
        if (t.major) {
            labels.push_back(t.label);
        } else {
            ++minor;
            EXPECT_TRUE(t.label.empty());
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "10", "100", "1k", "10k", "100k", "1Meg"}));
    EXPECT_EQ(minor, 6 * 8);

    labels.clear();
    for (const AxisTick& t : LogTicks(-12, 12, 6)) {
        if (t.major) {
            labels.push_back(t.label);
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"100p", "10u", "1", "100k", "10G"}));

    labels.clear();
    for (const AxisTick& t : LogTicks(2, 3.1, 10)) {  // 100 Hz to 1.26 kHz: 2 and 5 as well
        if (t.major) {
            labels.push_back(t.label);
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"100", "200", "500", "1k"}));
}

TEST(WaveformPlot, TransientScalesTicksAndTracesInsideThePane) {
    WaveformPlot plot = PlotOf(RcTransient());
    // The voltages are shown at first, the source current is offered.
    const std::vector<TraceChoice> choices = plot.Choices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_TRUE(choices[0].shown && choices[1].shown);
    EXPECT_FALSE(choices[2].shown);
    EXPECT_FALSE(choices[0].color == choices[1].color);

    const PlotLayout layout = plot.Layout();
    ASSERT_EQ(layout.panes.size(), 1u);
    const PaneLayout& pane = layout.panes[0];
    EXPECT_EQ(pane.kind, PaneKind::Voltage);
    EXPECT_DOUBLE_EQ(pane.lo, 0);
    EXPECT_DOUBLE_EQ(pane.hi, 1);
    EXPECT_EQ(pane.box.left, 96);
    EXPECT_EQ(pane.box.right, kWidth - 16);

    const RecordingSurface s = Paint(plot);
    // "1m" under the plot, centred on the column of t = 1 ms: 100 pixel steps in.
    EXPECT_EQ(plot.XToPixel(1e-3), 96 + 100);
    const Primitive* oneMs = FindText(s, u"1m");
    ASSERT_NE(oneMs, nullptr);
    EXPECT_EQ(oneMs->x1 + 2 * kPlotFont.width / 2, 96 + 100);
    EXPECT_GE(oneMs->y1, pane.box.bottom);
    for (const char16_t* label : {u"0", u"2m", u"3m", u"4m", u"5m", u"time (s)", u"V"}) {
        EXPECT_NE(FindText(s, label), nullptr);
    }
    // The y labels beside their ticks, 0 V on the bottom row and 1 V on the top one.
    EXPECT_DOUBLE_EQ(pane.step, 0.2);
    const Primitive* label = FindText(s, u"400m");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->y1 + kPlotFont.height / 2,
                pane.box.bottom - 1 - kPaneInset - 0.4 * (pane.box.Height() - 1 - 2 * kPaneInset),
                1);
    EXPECT_LT(label->x1 + 4 * kPlotFont.width, pane.box.left);
    const Primitive* top = FindText(s, u"1");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->y1 + kPlotFont.height / 2, pane.box.top + kPaneInset);

    // V(OUT) rises from the bottom left corner; every piece of it lies in the pane.
    const std::vector<Primitive> out = TraceMarks(s, choices[1].color);
    ASSERT_GT(out.size(), 100u);
    for (const Primitive& p : out) {
        ASSERT_TRUE(Inside(pane.box, p)) << p.x1 << "," << p.y1 << " " << p.x2 << "," << p.y2;
    }
    EXPECT_EQ(out.front().x1, pane.box.left);
    EXPECT_EQ(out.front().y1, pane.box.bottom - 1 - kPaneInset);
    EXPECT_TRUE(TraceMarks(s, choices[2].color).empty());  // the current is not shown

    // A shown current gets a pane of its own below, in amperes.
    ASSERT_TRUE(plot.SetShown("I(V1)", true));
    const PlotLayout two = plot.Layout();
    ASSERT_EQ(two.panes.size(), 2u);
    EXPECT_EQ(two.panes[1].kind, PaneKind::Current);
    EXPECT_EQ(two.panes[1].traces, std::vector<size_t>{2});
    EXPECT_DOUBLE_EQ(two.panes[1].lo, -1e-3);
    EXPECT_GT(two.panes[1].box.top, two.panes[0].box.bottom);
    EXPECT_NE(FindText(Paint(plot), u"A"), nullptr);
}

TEST(WaveformPlot, CursorReadsEveryShownTraceInterpolated) {
    WaveformPlot plot = PlotOf(RcTransient());
    plot.SetShown("I(V1)", true);
    const int y = plot.Layout().panes[0].box.top + 10;
    plot.SetCursor(96 + 100, y);  // t = RC
    ASSERT_TRUE(plot.CursorX().has_value());
    EXPECT_NEAR(*plot.CursorX(), 1e-3, 1e-12);
    const RecordingSurface s = Paint(plot);
    EXPECT_NE(FindText(s, u"time = 1ms"), nullptr);
    EXPECT_NE(FindText(s, u"V(OUT) 632.1mV"), nullptr);  // 1 - 1/e
    EXPECT_NE(FindText(s, u"V(IN) 1V"), nullptr);
    EXPECT_NE(FindText(s, u"I(V1) -367.9uA"), nullptr);
    // A dotted cursor line through each pane at that column.
    int cursorLines = 0;
    for (const Primitive& p : s.primitives()) {
        cursorLines += p.kind == PrimitiveKind::Line && p.pen.style == PenStyle::Dotted &&
                       p.x1 == 196 && p.x2 == 196;
    }
    EXPECT_EQ(cursorLines, 2);

    // Half way between two points the value lies on the line between them.
    SimulationResults tri;
    tri.analysis = Analysis::Transient;
    tri.x = {0, 1, 2, 3};
    tri.traces = {Voltage("A", {0, 10, 0, NAN})};
    plot.SetResults(tri);
    EXPECT_DOUBLE_EQ(plot.ValueAt(0, false, 0.25), 2.5);
    EXPECT_DOUBLE_EQ(plot.ValueAt(0, false, 1), 10);
    EXPECT_TRUE(std::isnan(plot.ValueAt(0, false, -0.5)));  // outside the sweep
    EXPECT_TRUE(std::isnan(plot.ValueAt(0, false, 2.5)));   // beside a point that is not a number
    EXPECT_TRUE(std::isnan(plot.ValueAt(5, false, 1)));     // no such trace

    // Off the plot area there is no cursor and the legend shows names only.
    plot.SetCursor(10, y);
    EXPECT_FALSE(plot.CursorX().has_value());
    EXPECT_NE(FindText(Paint(plot), u"V(A)"), nullptr);
}

TEST(WaveformPlot, WheelZoomsAroundThePointerAndStopsAtTheWholeSweep) {
    WaveformPlot plot = PlotOf(RcTransient());
    const int px = 96 + 100;  // 1 ms
    plot.Wheel(px, 100, 1);
    EXPECT_TRUE(plot.Zoomed());
    EXPECT_NEAR(plot.ViewHi() - plot.ViewLo(), 5e-3 / 1.25, 1e-12);
    EXPECT_NEAR(plot.PixelToX(px), 1e-3, 1e-9);  // the time under the pointer stays
    plot.Wheel(px, 100, 3);
    EXPECT_NEAR(plot.ViewHi() - plot.ViewLo(), 5e-3 / std::pow(1.25, 4), 1e-12);
    EXPECT_NEAR(plot.PixelToX(px), 1e-3, 1e-9);
    // Zoomed in, the value axis fits what is in view: V(IN) at 1 V and V(OUT) near 0.6 V.
    const PaneLayout pane = plot.Layout().panes[0];
    EXPECT_GE(pane.lo, 0.3);
    EXPECT_LE(pane.hi, 1.0 + 1e-12);

    plot.Wheel(px, 100, -100);
    EXPECT_FALSE(plot.Zoomed());
    EXPECT_DOUBLE_EQ(plot.ViewLo(), 0);
    EXPECT_DOUBLE_EQ(plot.ViewHi(), 5e-3);

    // Near the end, zooming in keeps the view inside the sweep.
    plot.Wheel(plot.PlotRight() - 1, 100, 2);
    EXPECT_LE(plot.ViewHi(), 5e-3);
    EXPECT_NEAR(plot.ViewHi(), 5e-3, 1e-12);
    // And a ridiculous number of notches stops at a span the axis can still label.
    plot.Wheel(px, 100, 1e9);
    EXPECT_GT(plot.ViewHi() - plot.ViewLo(), 0);
    EXPECT_FALSE(plot.Layout().xTicks.empty());
}

TEST(WaveformPlot, DraggedBoxZoomsBothAxesAndClipsTheTraces) {
    WaveformPlot plot = PlotOf(RcTransient());
    const PaneLayout before = plot.Layout().panes[0];
    const auto rowOf = [&](double v) { return static_cast<int>(std::lround(PaneRow(before, v))); };
    // A box too narrow to mean anything is no zoom.
    EXPECT_FALSE(plot.ZoomToBox(200, 100, 201, 200));
    EXPECT_FALSE(plot.Zoomed());

    ASSERT_TRUE(plot.ZoomToBox(96 + 100, rowOf(0.8), 96 + 200, rowOf(0.4)));
    EXPECT_NEAR(plot.ViewLo(), 1e-3, 1e-12);
    EXPECT_NEAR(plot.ViewHi(), 2e-3, 1e-12);
    const auto y = plot.ManualY(PaneKind::Voltage);
    ASSERT_TRUE(y.has_value());
    EXPECT_NEAR(y->first, 0.4, 0.01);
    EXPECT_NEAR(y->second, 0.8, 0.01);

    // V(IN) at 1 V is above the box and V(OUT) crosses it: nothing is drawn outside the pane.
    const PaneLayout pane = plot.Layout().panes[0];
    EXPECT_TRUE(pane.manual);
    const RecordingSurface s = Paint(plot);
    EXPECT_TRUE(TraceMarks(s, plot.TraceColor(0)).empty());
    const std::vector<Primitive> out = TraceMarks(s, plot.TraceColor(1));
    ASSERT_FALSE(out.empty());
    int top = pane.box.bottom, bottom = pane.box.top;
    for (const Primitive& p : out) {
        ASSERT_TRUE(Inside(pane.box, p));
        top = std::min({top, p.y1, p.y2});
        bottom = std::max({bottom, p.y1, p.y2});
    }
    // 0.632 V at 1 ms is inside, 0.865 V at 2 ms above it: the line is cut at the top.
    EXPECT_EQ(top, pane.box.top);
    EXPECT_GT(bottom, pane.box.top + pane.box.Height() / 3);

    // A flat box zooms the time only; reset brings everything back.
    plot.ResetZoom();
    EXPECT_FALSE(plot.Zoomed());
    ASSERT_TRUE(plot.ZoomToBox(96, 150, 96 + 250, 151));
    EXPECT_FALSE(plot.ManualY(PaneKind::Voltage).has_value());
    EXPECT_NEAR(plot.ViewHi(), 2.5e-3, 1e-12);
    plot.ResetZoom();
    EXPECT_DOUBLE_EQ(plot.ViewHi(), 5e-3);

    // The box being dragged is drawn dotted.
    plot.SetDragBox(300, 200, 250, 120);
    ASSERT_TRUE(plot.DragBox().has_value());
    bool drawn = false;
    const RecordingSurface dragging = Paint(plot);
    for (const Primitive& p : dragging.primitives()) {
        drawn = drawn || (p.kind == PrimitiveKind::Rectangle && p.pen.style == PenStyle::Dotted &&
                          p.x1 == 250 && p.y1 == 120 && p.x2 == 301 && p.y2 == 201);
    }
    EXPECT_TRUE(drawn);
}

TEST(WaveformPlot, AcSweepOnALogAxisWithMagnitudeAndPhase) {
    WaveformPlot plot = PlotOf(RcSweep());
    EXPECT_TRUE(plot.LogX());
    EXPECT_DOUBLE_EQ(plot.ViewLo(), 0);
    EXPECT_DOUBLE_EQ(plot.ViewHi(), 6);
    const PlotLayout layout = plot.Layout();
    ASSERT_EQ(layout.panes.size(), 2u);
    EXPECT_EQ(layout.panes[0].kind, PaneKind::Magnitude);
    EXPECT_EQ(layout.panes[1].kind, PaneKind::Phase);
    EXPECT_EQ(layout.panes[1].traces, (std::vector<size_t>{0, 1}));
    EXPECT_LE(layout.panes[1].lo, -89);
    EXPECT_GE(layout.panes[1].hi, 0);

    const RecordingSurface s = Paint(plot);
    // Decades at equal distances: 1 kHz half way along.
    const Primitive* kilo = FindText(s, u"1k");
    ASSERT_NE(kilo, nullptr);
    EXPECT_EQ(kilo->x1 + kPlotFont.width, 96 + 250);
    for (const char16_t* label :
         {u"1", u"10", u"100", u"10k", u"100k", u"1Meg", u"frequency (Hz)", u"dB", u"deg"}) {
        EXPECT_NE(FindText(s, label), nullptr);
    }

    // The cursor at the corner frequency 1/(2 pi RC) reads -3 dB and -45 degrees.
    const double fc = 1 / (2 * std::numbers::pi * kRc);
    EXPECT_NEAR(plot.ValueAt(1, false, fc), -3.0103, 0.01);
    EXPECT_NEAR(plot.ValueAt(1, true, fc), -45, 0.05);
    plot.SetCursor(plot.XToPixel(std::log10(fc)), layout.panes[0].box.top + 5);
    ASSERT_TRUE(plot.CursorX().has_value());
    EXPECT_NEAR(std::log10(*plot.CursorX()), std::log10(fc), 0.012);  // a pixel is 0.012 decade
    // 157 Hz at that pixel: 1/(1 + (2 pi 157 RC)^2) is -2.95 dB, atan(0.9865) 44.6 degrees.
    const RecordingSurface atCorner = Paint(plot);
    EXPECT_NE(FindText(atCorner, u"frequency = 157Hz"), nullptr);
    EXPECT_NE(FindText(atCorner, u"V(OUT) -2.95dB -44.6deg"), nullptr);
    EXPECT_NE(FindText(atCorner, u"V(IN) 0.00dB 0.0deg"), nullptr);

    // The wheel zooms along log frequency: the pointer's frequency stays.
    const int at = plot.XToPixel(3);
    plot.Wheel(at, 100, 2);
    EXPECT_NEAR(plot.PixelToX(at), 3, 1e-9);
    EXPECT_NEAR(plot.ViewHi() - plot.ViewLo(), 6 / 1.5625, 1e-9);
}

TEST(WaveformPlot, NotNumbersOnePointAndEmptyResults) {
    // Readouts of values no circuit gives stay short.
    SimulationResults wild = RcSweep();
    wild.traces[1].values.assign(wild.x.size(), -1e300);
    wild.traces[1].phase.assign(wild.x.size(), 1e200);
    WaveformPlot ac = PlotOf(wild);
    ac.SetCursor(300, ac.Layout().panes[0].box.top + 5);
    EXPECT_NE(FindText(Paint(ac), u"V(OUT) -1e+300dB 1e+200deg"), nullptr);

    // A gap of NaN breaks the line, an infinity does not blow the axis up.
    SimulationResults r;
    r.analysis = Analysis::Transient;
    r.x = {0, 1, 2, 3, 4, 5};
    r.traces = {Voltage("A", {0, 1, NAN, INFINITY, 1, 0})};
    WaveformPlot plot = PlotOf(r);
    const PaneLayout pane = plot.Layout().panes[0];
    EXPECT_DOUBLE_EQ(pane.lo, 0);
    EXPECT_DOUBLE_EQ(pane.hi, 1);
    const RecordingSurface s = Paint(plot);
    const std::vector<Primitive> marks = TraceMarks(s, plot.TraceColor(0));
    ASSERT_EQ(marks.size(), 2u);  // 0..1 and 4..5: nothing from 1 to 4
    EXPECT_EQ(marks[0].x2, plot.XToPixel(1));
    EXPECT_EQ(marks[1].x1, plot.XToPixel(4));

    // One point: in the middle, as a mark of its own.
    SimulationResults one;
    one.analysis = Analysis::Transient;
    one.x = {2e-3};
    one.traces = {Voltage("A", {3.3})};
    plot.SetResults(one);
    ASSERT_TRUE(plot.HasWaveforms());
    EXPECT_LT(plot.FullLo(), 2e-3);
    EXPECT_GT(plot.FullHi(), 2e-3);
    const PaneLayout single = plot.Layout().panes[0];
    EXPECT_LT(single.lo, 3.3);
    EXPECT_GT(single.hi, 3.3);
    const std::vector<Primitive> dot = TraceMarks(Paint(plot), plot.TraceColor(0));
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(dot[0].kind, PrimitiveKind::FillRect);
    EXPECT_NEAR(dot[0].x1 + 1, (single.box.left + single.box.right - 1) / 2.0, 1);
    plot.Wheel(200, 100, 3);  // zooming a single point does not break the view
    EXPECT_TRUE(std::isfinite(plot.ViewLo()) && plot.ViewHi() > plot.ViewLo());

    // A trace longer or shorter than the sweep draws the points both have.
    SimulationResults ragged = r;
    ragged.traces = {Voltage("A", {0, 1}), Voltage("B", {0, 1, 2, 3, 4, 5, 6, 7})};
    plot.SetResults(ragged);
    plot.SetShown("V(B)", true);
    EXPECT_EQ(TraceMarks(Paint(plot), plot.TraceColor(1)).size(), 5u);

    // A sweep that runs backwards in places, with times that are not numbers, is drawn without
    // reading outside the data, and its axis spans the finite times.
    SimulationResults shuffled;
    shuffled.analysis = Analysis::Transient;
    shuffled.x = {0, 3, NAN, 1, -INFINITY, 2, 1e300};
    shuffled.traces = {Voltage("A", {1, 2, 3, 4, 5, 6, 7}), Voltage("B", {1})};
    plot.SetResults(shuffled);
    EXPECT_DOUBLE_EQ(plot.FullLo(), 0);
    EXPECT_DOUBLE_EQ(plot.FullHi(), 1e300);
    plot.Wheel(300, 100, 40);
    plot.SetCursor(300, 100);
    for (const Primitive& p : TraceMarks(Paint(plot), plot.TraceColor(0))) {
        EXPECT_TRUE(Inside(plot.Layout().panes[0].box, p));
    }

    // Nothing to plot: an operating point, a sweep of no points, a window too small.
    for (const auto& [analysis, points] :
         {std::pair{Analysis::OperatingPoint, 1}, std::pair{Analysis::Transient, 0}}) {
        SimulationResults none;
        none.analysis = analysis;
        none.x.assign(size_t(points), NAN);
        none.traces = {Voltage("A", std::vector<double>(size_t(points), 1.0))};
        plot.SetResults(none);
        EXPECT_FALSE(plot.HasWaveforms());
        const std::vector<Primitive> texts = TextsOf(Paint(plot));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_FALSE(plot.ZoomToBox(100, 100, 300, 200));
        plot.SetCursor(200, 100);
        EXPECT_FALSE(plot.CursorX().has_value());
    }
    plot.SetResults(RcTransient());
    plot.SetSize(60, 40);
    const std::vector<Primitive> texts = TextsOf(Paint(plot));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"The window is too small for the plot.");
}

TEST(WaveformPlot, AMillionPointsAreDrawnAsColumnSpans) {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    const size_t n = 1000000;
    r.x.resize(n);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        r.x[i] = double(i) * 1e-9;
        v[i] = std::sin(double(i) * 0.01) + (i % 2 ? 0.1 : -0.1);  // a ripple on a sine
    }
    v[n / 2] = 5;  // one spike, which the span of its column must still show
    r.traces = {Voltage("A", std::move(v))};
    WaveformPlot plot = PlotOf(r);
    const PaneLayout pane = plot.Layout().panes[0];
    EXPECT_GE(pane.hi, 5);
    const std::vector<Primitive> marks = TraceMarks(Paint(plot), plot.TraceColor(0));
    const size_t columns = size_t(pane.box.Width());
    EXPECT_LE(marks.size(), 2 * columns);
    EXPECT_GE(marks.size(), columns);
    int highest = pane.box.bottom;
    for (const Primitive& p : marks) {
        ASSERT_TRUE(Inside(pane.box, p));
        highest = std::min({highest, p.y1, p.y2});
    }
    EXPECT_EQ(highest, static_cast<int>(std::lround(PaneRow(pane, 5))));
}

TEST(NaturalOrder, NumbersCompareByValue) {
    struct Case {
        const char *before, *after;
    };
    for (const Case c :
         {Case{"V(N1)", "V(N2)"}, Case{"V(N2)", "V(N10)"}, Case{"V(N10)", "V(N100)"},
          Case{"V(N9)", "V(N010)"}, Case{"V(N01)", "V(N1)"},  // ties by bytes
          Case{"V(in)", "V(OUT)"}, Case{"V(N1_2)", "V(N1_10)"}, Case{"V(N)", "V(N1)"},
          Case{"V(A9Z)", "V(A10)"}, Case{"V(OUT)", "V(out)"}}) {
        EXPECT_TRUE(NaturalLess(c.before, c.after)) << c.before << " before " << c.after;
        EXPECT_FALSE(NaturalLess(c.after, c.before)) << c.before << " before " << c.after;
    }
    EXPECT_FALSE(NaturalLess("V(N10)", "V(N10)"));
}

TEST(WaveformPlot, VoltagesAndCurrentsEachInNaturalOrder) {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    r.x = {0, 1};
    for (const char* net : {"N1", "N10", "N100", "N2", "OUT", "n3"}) {
        r.traces.push_back(Voltage(net, {0, 1}));
    }
    r.traces.push_back(Current("V10", {0, 1}));
    r.traces.push_back(Current("V2", {0, 1}));
    std::vector<std::string> names;
    for (const TraceChoice& c : PlotOf(r).Choices()) {
        names.push_back(c.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"V(N1)", "V(N2)", "V(n3)", "V(N10)", "V(N100)",
                                               "V(OUT)", "I(V2)", "I(V10)"}));
}

TEST(WaveformPlot, PhaseIsUnwrapped) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> raw, shown;
    };
    for (const Case& c :
         std::vector<Case>{{{-170, -179, 179, 170, -150}, {-170, -179, -181, -190, -150}},
                           {{170, 179, -179, -170}, {170, 179, 181, 190}},
                           {{-90, nan, 100, -100}, {-90, nan, 100 - 360, -100}},
                           {{0, -170, 20, -150}, {0, -170, -340, -510}},
                           {{0, 90, -180, 90, 0}, {0, 90, 180, 90, 0}},
                           {{}, {}}}) {
        SimulationResults r;
        r.analysis = Analysis::AcSweep;
        for (size_t i = 0; i < c.raw.size(); ++i) {
            r.x.push_back(std::pow(10.0, double(i)));
        }
        r.traces = {Voltage("OUT", std::vector<double>(c.raw.size(), 0), c.raw)};
        const WaveformPlot plot = PlotOf(r);
        const std::vector<double>& phase = plot.Results().traces[0].phase;
        ASSERT_EQ(phase.size(), c.shown.size());
        for (size_t i = 0; i < phase.size(); ++i) {
            if (std::isnan(c.shown[i])) {
                EXPECT_TRUE(std::isnan(phase[i])) << i;
            } else {
                EXPECT_DOUBLE_EQ(phase[i], c.shown[i]) << i;
            }
        }
    }
}

TEST(WaveformPlot, ChoicesStayByNameAndProbesAddNets) {
    WaveformPlot plot = PlotOf(RcTransient());
    ASSERT_TRUE(plot.SetShown("V(IN)", false));
    EXPECT_FALSE(plot.SetShown("V(NOPE)", true));
    // New results of the same circuit keep V(IN) hidden and V(OUT) shown.
    plot.SetResults(RcTransient());
    EXPECT_FALSE(plot.IsShown(0));
    EXPECT_TRUE(plot.IsShown(1));

    // A probe names a net: its voltage shows. A net called like a source is still the net.
    EXPECT_TRUE(plot.AddTrace("IN"));
    EXPECT_TRUE(plot.IsShown(0));
    EXPECT_FALSE(plot.AddTrace("V1"));
    EXPECT_FALSE(plot.IsShown(2));
    EXPECT_TRUE(plot.AddTrace("I(V1)"));
    EXPECT_TRUE(plot.IsShown(2));
    EXPECT_FALSE(plot.AddTrace(""));

    // A net the results do not have is shown once results with it come.
    EXPECT_FALSE(plot.AddTrace("MID"));
    SimulationResults more = RcTransient();
    more.traces.push_back(Voltage("MID", more.traces[1].values));
    plot.SetResults(more);
    ASSERT_EQ(plot.Choices()[1].name, "V(MID)") << "the voltages in natural order";
    EXPECT_TRUE(plot.IsShown(1));
    // Hiding a probed net hides it whichever way it was asked for.
    ASSERT_TRUE(plot.SetShown("V(MID)", false));
    EXPECT_FALSE(plot.IsShown(1));

    // Results with none of the chosen names show their first voltages.
    SimulationResults other;
    other.analysis = Analysis::Transient;
    other.x = {0, 1};
    other.traces = {Current("V9", {1, 2}), Voltage("X", {0, 1})};
    plot.SetResults(other);
    EXPECT_FALSE(plot.IsShown(0));
    EXPECT_TRUE(plot.IsShown(1));
}

TEST(WaveformPlot, NewResultsKeepTheZoomOnlyWhereItStillFits) {
    WaveformPlot plot = PlotOf(RcTransient());
    ASSERT_TRUE(plot.ZoomToBox(96 + 100, 150, 96 + 200, 150));
    plot.SetResults(RcTransient());  // run again: the same view
    EXPECT_NEAR(plot.ViewLo(), 1e-3, 1e-12);
    EXPECT_NEAR(plot.ViewHi(), 2e-3, 1e-12);
    SimulationResults longer = RcTransient();
    longer.x.push_back(6e-3);
    plot.SetResults(longer);  // another stop time: the whole of it
    EXPECT_FALSE(plot.Zoomed());
    ASSERT_TRUE(plot.ZoomToBox(96 + 100, 150, 96 + 200, 150));
    plot.SetResults(RcSweep());  // another kind of sweep: the whole of it
    EXPECT_FALSE(plot.Zoomed());
    EXPECT_DOUBLE_EQ(plot.ViewHi(), 6);
}

}  // namespace
}  // namespace kes
