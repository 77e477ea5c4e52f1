// Painting the worst-case page through QPainter, against a floor: the same primitives, recorded
// once from that paint and replayed onto the same image as fast as Qt draws them.
#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QString>

#include <benchmark/benchmark.h>

#include <memory>
#include <variant>
#include <vector>

#include "canvas/canvas_fixture.h"
#include "canvas/canvas_paint.h"
#include "qt/qpainter_surface.h"
#include "surface/recording_surface.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

// Builds the worst-case page into its project and attaches a canvas to a fake window of the
// benchmark screen's size. SetWorstCaseView dereferences window.canvas, so it runs only after
// CanvasAttach.
struct WorstCase {
    std::unique_ptr<Project> project = std::make_unique<Project>();
    test::FakePageWindow window;
    WorstCase() {
        window.width = bench::kScreenWidth;
        window.height = bench::kScreenHeight;
        bench::BuildWorstCasePage(*project);
        CanvasAttach(window, nullptr, project.get(), 1);
        bench::SetWorstCaseView(*window.canvas);
    }
    // CanvasDetach runs in the destructor body, before either member is destroyed, so the canvas
    // is let go while its window and project still exist.
    ~WorstCase() { CanvasDetach(window); }
};

// Each iteration opens a fresh QPainter and surface on the one image, which is never cleared, so
// the timed cost includes setting up and ending the painter.
void BM_CanvasPaint_WorstCase(benchmark::State& state) {
    WorstCase page;
    QImage image(bench::kScreenWidth, bench::kScreenHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        QPainterSurface surface(painter, image.width(), image.height(), &image);
        CanvasPaint(*page.window.canvas, surface);
    }
}
BENCHMARK(BM_CanvasPaint_WorstCase)->Unit(benchmark::kMillisecond);

// The recorded paint, turned into the cheapest Qt calls: runs of lines of one pen in one call,
// pixels written into the image, fonts and strings made beforehand.
struct Replay {
    struct Pixels {
        std::vector<QPoint> points;
        QRgb rgb;
    };
    struct Lines {
        QPen pen;
        std::vector<QLine> lines;
    };
    struct Shape {
        QPen pen;
        QBrush brush;
        QRect box;
        bool ellipse;
    };
    struct Text {
        QFont font;
        QColor color;
        QPoint baseline;
        QString text;
    };
    struct Fill {
        QRect box;
        QColor color;
    };
    std::vector<std::variant<Fill, Pixels, Lines, Shape, Text>> ops;
};

// Widths of 0 or 1 become Qt's width 0 with flat caps; wider pens keep their width with square
// caps (for example, width 3 gives width 3 and SquareCap). A dotted pen gets a pattern of one unit
// on and two off.
QPen PenOf(const Pen& pen) {
    QPen q(QColor(pen.color.r, pen.color.g, pen.color.b));
    q.setWidth(pen.width <= 1 ? 0 : pen.width);
    q.setCapStyle(pen.width <= 1 ? Qt::FlatCap : Qt::SquareCap);
    q.setJoinStyle(Qt::MiterJoin);
    if (pen.style == PenStyle::Dotted)
        q.setDashPattern({1.0, 2.0});
    return q;
}

// Walks the primitives in recorded order, so overdraw matches the paint. A run of pixels becomes
// one Pixels op, and a run of lines with equal pens becomes one Lines op; any other primitive ends
// a run. For example, line A, line A, pixel, line A gives Lines of 2, Pixels of 1, Lines of 1.
Replay Prepare(const RecordingSurface& recording) {
    Replay r;
    for (const Primitive& p : recording.primitives()) {
        switch (p.kind) {
            case PrimitiveKind::FillRect:
                // x2 and y2 act as exclusive here: a fill from 10 to 20 is 10 wide, while a shape
                // with the same corners gets a box 9 wide below.
                r.ops.push_back(Replay::Fill{QRect(p.x1, p.y1, p.x2 - p.x1, p.y2 - p.y1),
                                             QColor(p.color.r, p.color.g, p.color.b)});
                break;
            case PrimitiveKind::Pixel: {
                auto* last = r.ops.empty() ? nullptr : std::get_if<Replay::Pixels>(&r.ops.back());
                if (!last) {
                    r.ops.push_back(Replay::Pixels{{}, qRgb(p.color.r, p.color.g, p.color.b)});
                    // The pointer is taken again after push_back because the push may reallocate
                    // the vector and leave an earlier pointer dangling.
                    last = std::get_if<Replay::Pixels>(&r.ops.back());
                }
                last->points.push_back(QPoint(p.x1, p.y1));
                break;
            }
            case PrimitiveKind::Line: {
                QPen pen = PenOf(p.pen);
                auto* last = r.ops.empty() ? nullptr : std::get_if<Replay::Lines>(&r.ops.back());
                // A line whose QPen differs from the current run's pen starts a new run.
                if (!last || last->pen != pen) {
                    r.ops.push_back(Replay::Lines{pen, {}});
                    last = std::get_if<Replay::Lines>(&r.ops.back());
                }
                last->lines.push_back(QLine(p.x1, p.y1, p.x2, p.y2));
                break;
            }
            case PrimitiveKind::Ellipse:
            case PrimitiveKind::Rectangle:
                r.ops.push_back(Replay::Shape{
                    PenOf(p.pen),
                    p.brush.style == BrushStyle::Solid
                        ? QBrush(QColor(p.brush.color.r, p.brush.color.g, p.brush.color.b))
                        : QBrush(Qt::NoBrush),
                    QRect(p.x1, p.y1, p.x2 - p.x1 - 1, p.y2 - p.y1 - 1),
                    p.kind == PrimitiveKind::Ellipse});
                break;
            case PrimitiveKind::Text: {
                // The font comes from the same FontFor used by the painter surface. drawText at a
                // point puts the baseline there, so the ascent is added to the recorded top. The
                // UTF-16 text is converted here, outside the timed loop.
                QFont font = QPainterSurface::FontFor(p.font);
                r.ops.push_back(
                    Replay::Text{font, QColor(p.color.r, p.color.g, p.color.b),
                                 QPoint(p.x1, p.y1 + QFontMetrics(font).ascent()),
                                 QString::fromUtf16(p.text.data(), qsizetype(p.text.size()))});
                break;
            }
        }
    }
    return r;
}

// The page is painted once into a RecordingSurface and prepared before timing starts; only the
// replay onto the image is timed.
void BM_CanvasPaint_RawReference(benchmark::State& state) {
    WorstCase page;
    RecordingSurface recording(bench::kScreenWidth, bench::kScreenHeight);
    CanvasPaint(*page.window.canvas, recording);
    const Replay replay = Prepare(recording);
    QImage image(bench::kScreenWidth, bench::kScreenHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (const auto& op : replay.ops) {
            if (auto* f = std::get_if<Replay::Fill>(&op)) {
                painter.fillRect(f->box, f->color);
            } else if (auto* px = std::get_if<Replay::Pixels>(&op)) {
                // Pixels bypass QPainter: each point within the image is written as a 32-bit value
                // at row y times bytesPerLine, and points outside the image are dropped.
                const qsizetype stride = image.bytesPerLine();
                uchar* bits = image.bits();
                for (const QPoint& q : px->points) {
                    if (q.x() >= 0 && q.y() >= 0 && q.x() < image.width() && q.y() < image.height())
                        reinterpret_cast<QRgb*>(bits + q.y() * stride)[q.x()] = px->rgb;
                }
            } else if (auto* l = std::get_if<Replay::Lines>(&op)) {
                painter.setPen(l->pen);
                // Each run of lines goes out as a single drawLines call.
                painter.drawLines(l->lines.data(), int(l->lines.size()));
            } else if (auto* s = std::get_if<Replay::Shape>(&op)) {
                painter.setPen(s->pen);
                painter.setBrush(s->brush);
                if (s->ellipse)
                    painter.drawEllipse(s->box);
                else
                    painter.drawRect(s->box);
            } else if (auto* t = std::get_if<Replay::Text>(&op)) {
                painter.setFont(t->font);
                painter.setPen(t->color);
                painter.drawText(t->baseline, t->text);
            }
        }
    }
    // The counter reports recorded primitives, not the merged ops that were replayed.
    state.counters["primitives"] = double(recording.primitives().size());
}
BENCHMARK(BM_CanvasPaint_RawReference)->Unit(benchmark::kMillisecond);

}  // namespace
