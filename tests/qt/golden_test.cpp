// The page as users see it: a fixed page painted through QPainter at 100 % and compared pixel for
// pixel with the committed picture. Set KES_UPDATE_GOLDEN=1 to write a new picture after a
// deliberate change, and look at it before committing it.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "canvas/canvas_fixture.h"
#include "canvas/canvas_paint.h"
#include "qt/qpainter_surface.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_render.h"

namespace kes {
namespace {

using namespace kes::test;

const char* const kGolden = KES_GOLDEN_DIR "/page.png";

// Every symbol, its rotation cycling through all four, a resistor in each rotation, and a small
// circuit with corners, T junctions, a junction object, a bus, labels and a selection.
void BuildPage(Project& p, CanvasView& v) {
    uint32_t id = 1;
    for (uint32_t s = 0; s < kSymbolCount; ++s) {
        std::u16string ref(SymbolReferencePrefix(s));
        ref += Wide(std::to_string(s + 1));
        std::u16string value(SymbolDefaultValue(s));
        if (value.empty())
            value = u"10k";
        Append(p, Component(id++, 1, 5 + int32_t(s % 10) * 10, 9 + int32_t(s / 10) * 13, s, ref,
                            value, s % 4));
    }
    for (uint32_t r = 0; r < 4; ++r) {
        Append(p, Component(id++, 1, 5 + int32_t(r) * 10, 61, kResistor,
                            u"R" + Wide(std::to_string(100 + r)), u"4k7", r));
    }
    // A rail with two drops (T junctions), a corner, a crossing without a dot, a junction object.
    Append(p, Wire(id++, 1, 44, 56, 80, 56));
    Append(p, Wire(id++, 1, 50, 56, 50, 62));
    Append(p, Wire(id++, 1, 60, 56, 60, 62));
    Append(p, Wire(id++, 1, 60, 62, 66, 62));
    Append(p, Wire(id++, 1, 70, 52, 70, 60));
    Append(p, Junction(id++, 1, 80, 56));
    Append(p, Bus(id++, 1, 44, 52, 68, 52));
    Append(p, Label(id++, 1, 44, 56, u"VCC"));
    Append(p, Label(id++, 1, 66, 62, u"OUT_\u00c4"));
    Append(p, Wire(id++, 1, 84, 50, 96, 50));  // selected, with handles
    Append(p, Wire(id++, 2, 0, 0, 9, 0));      // on another page: not drawn
    const uint32_t selected[] = {3, id - 2, id - 5};
    for (uint32_t s : selected)
        v.selection[v.selectionCount++] = s;
}

// fastPaths: let the surface write pixels and copy dot sprites straight into the image; without
// them every primitive goes through QPainter one by one.
QImage PaintPage(bool fastPaths = true) {
    CanvasFixture f;
    BuildPage(*f.project, f.view());
    QImage image(1720, 1040, QImage::Format_RGB32);
    QPainter painter(&image);
    QPainterSurface surface(painter, image.width(), image.height(), fastPaths ? &image : nullptr);
    CanvasPaint(f.view(), surface);
    painter.end();
    return image;
}

long DifferingPixels(const QImage& actual, const QImage& expected) {
    long differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const QRgb* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            differing += qRed(a[x]) != qRed(e[x]) || qGreen(a[x]) != qGreen(e[x]) ||
                         qBlue(a[x]) != qBlue(e[x]);
        }
    }
    return differing;
}

TEST(GoldenImage, PageAt100Percent) {
    const QImage actual = PaintPage();
    if (std::getenv("KES_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(actual.save(kGolden, "PNG"));
        GTEST_SKIP() << "wrote " << kGolden;
    }
    QImage expected(kGolden);
    ASSERT_FALSE(expected.isNull()) << "missing " << kGolden;
    expected = expected.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(actual.size(), expected.size());
    const long differing = DifferingPixels(actual, expected);
    if (differing != 0) {
        actual.save("golden-actual.png", "PNG");
    }
    EXPECT_EQ(differing, 0) << "pixels differ; see golden-actual.png in the test directory";
}

// Pixels written into the image and dots copied from sprites give exactly what drawing every
// primitive through QPainter gives.
TEST(GoldenImage, FastPathsChangeNoPixel) {
    EXPECT_EQ(DifferingPixels(PaintPage(true), PaintPage(false)), 0);
}

// The symbol sheet: every symbol in its four rotations with a reference, a value and its name
// under it, and the net label, painted through QPainter at the zooms the editor steps through
// (down from 16 by 0.8 and to the smallest scale). One committed picture per scale.
QImage PaintSymbolSheet(double scale) {
    constexpr int kGroupsPerRow = 4, kCell = 18;
    const int items = kSymbolCount + 1;  // the label last
    const int rows = (items + kGroupsPerRow - 1) / kGroupsPerRow;
    const int width = static_cast<int>(kGroupsPerRow * 4 * kCell * scale);
    const int height = static_cast<int>(rows * kCell * scale);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QPainterSurface surface(painter, width, height, &image);
    surface.FillRect(0, 0, width, height, kBackgroundColor);
    const ViewTransform view{0, 0, scale};
    for (int item = 0; item < items; ++item) {
        const int row = item / kGroupsPerRow, group = item % kGroupsPerRow;
        const bool label = item == kSymbolCount;
        for (uint32_t rotation = 0; rotation < (label ? 1u : 4u); ++rotation) {
            const int32_t x = (group * 4 + int32_t(rotation)) * kCell + 6, y = row * kCell + 10;
            SchematicObject o{};
            if (label) {
                o = Label(1, 1, x, y, u"NET");
            } else {
                const auto symbol = static_cast<uint32_t>(item);
                std::u16string value(SymbolDefaultValue(symbol));
                o = Component(1, 1, x, y, symbol,
                              std::u16string(SymbolReferencePrefix(symbol)) + u"1",
                              value.empty() ? u"10k" : value, rotation);
            }
            surface.SelectPen(kObjectPen);
            DrawSymbol(surface, view, o);
        }
        const std::u16string caption(label ? u"Net label"
                                           : SymbolDisplayName(static_cast<uint32_t>(item)));
        const PixelPoint at = PageToPixel(view, group * 4 * kCell + 1, row * kCell + 16);
        surface.Text(at.x, at.y, caption, SymbolFont(scale), kPreviewColor);
    }
    painter.end();
    return image;
}

TEST(GoldenImage, SymbolSheetAtEachZoom) {
    for (const double scale : {4.0, 6.5536, 10.24, 16.0}) {
        const std::string golden =
            std::string(KES_GOLDEN_DIR "/symbols-") + std::to_string(int(scale * 100)) + ".png";
        const QImage actual = PaintSymbolSheet(scale);
        if (std::getenv("KES_UPDATE_GOLDEN") != nullptr) {
            ASSERT_TRUE(actual.save(QString::fromStdString(golden), "PNG"));
            continue;
        }
        QImage expected(QString::fromStdString(golden));
        ASSERT_FALSE(expected.isNull()) << "missing " << golden;
        expected = expected.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(actual.size(), expected.size()) << scale;
        const long differing = DifferingPixels(actual, expected);
        if (differing != 0) {
            actual.save(QString::fromStdString("golden-actual-" + std::to_string(int(scale * 100)) +
                                               ".png"),
                        "PNG");
        }
        EXPECT_EQ(differing, 0) << "scale " << scale << ": pixels differ; see golden-actual-*.png";
    }
}

// The surface's pixel rules on a bare image: lines leave out their last pixel, boxes exclude the
// right and bottom edge.
TEST(QPainterSurface, PixelRules) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterSurface s(painter, 20, 20, &image);
    s.SelectPen({PenStyle::Solid, 1, {0, 0, 0}});
    s.Line(2, 2, 8, 2);
    s.SelectBrush({BrushStyle::Solid, {255, 0, 0}});
    s.Rectangle(10, 10, 15, 15);
    s.SetPixel(19, 19, {0, 0, 255});
    s.SetPixel(25, 25, {0, 0, 255});  // outside: ignored
    painter.end();
    const auto black = [&](int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); };
    EXPECT_TRUE(black(2, 2));
    EXPECT_TRUE(black(7, 2));
    EXPECT_FALSE(black(8, 2)) << "the last pixel of a line stays unpainted";
    EXPECT_TRUE(black(10, 10));
    EXPECT_TRUE(black(14, 14));
    EXPECT_FALSE(black(15, 15)) << "a box excludes its right and bottom edge";
    EXPECT_EQ(image.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(19, 19), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace kes
