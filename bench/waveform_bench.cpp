// Painting the waveform plot of a long transient through QPainter: two traces of a million
// points each, as one window of the editor shows them, the whole sweep (drawn as column spans)
// and zoomed to a few hundred points (drawn as lines); and the pointer's readout, which the
// window redraws on every mouse move.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

#include "qt/qpainter_surface.h"
#include "waveform/waveform_plot.h"

namespace {

using namespace kes;

constexpr int kWidth = 950, kHeight = 560;

SimulationResults MillionPoints() {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    const size_t n = 1000000;
    r.x.resize(n);
    std::vector<double> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        r.x[i] = double(i) * 1e-8;
        a[i] = std::sin(double(i) * 2e-4) + 0.05 * std::sin(double(i) * 0.7);
        b[i] = std::cos(double(i) * 3e-4);
    }
    r.traces = {{"V(A)", false, "A", std::move(a), {}}, {"V(B)", false, "B", std::move(b), {}}};
    return r;
}

void PaintLoop(benchmark::State& state, const WaveformPlot& plot) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        QPainterSurface surface(painter, kWidth, kHeight, &image);
        PaintWaveforms(plot, surface);
    }
}

void BM_WaveformPaint_MillionPoints(benchmark::State& state) {
    WaveformPlot plot;
    plot.SetSize(kWidth, kHeight);
    plot.SetResults(MillionPoints());
    PaintLoop(state, plot);
}
BENCHMARK(BM_WaveformPaint_MillionPoints)->Unit(benchmark::kMillisecond);

void BM_WaveformPaint_Zoomed(benchmark::State& state) {
    WaveformPlot plot;
    plot.SetSize(kWidth, kHeight);
    plot.SetResults(MillionPoints());
    plot.Wheel(kWidth / 2, kHeight / 2, 25);  // 1.25^25: about 380 of the million points
    PaintLoop(state, plot);
}
BENCHMARK(BM_WaveformPaint_Zoomed)->Unit(benchmark::kMillisecond);

void BM_WaveformReadout_MillionPoints(benchmark::State& state) {
    WaveformPlot plot;
    plot.SetSize(kWidth, kHeight);
    plot.SetResults(MillionPoints());
    int x = plot.PlotLeft();
    for (auto _ : state) {
        plot.SetCursor(x, kHeight / 2);
        benchmark::DoNotOptimize(plot.Layout());
        x = x + 1 < plot.PlotRight() ? x + 1 : plot.PlotLeft();
    }
}
BENCHMARK(BM_WaveformReadout_MillionPoints)->Unit(benchmark::kMillisecond);

}  // namespace
