// symbol_sheet: draws every built-in symbol and the net label in their four rotations, with a
// reference and a value, into one PNG.
//   symbol_sheet OUTPUT.png [SCALE]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "canvas/canvas_paint.h"
#include "qt/qpainter_surface.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_render.h"

namespace {

using namespace kes;

// Each row holds four groups, and each group has one cell per rotation. A row is therefore 4 × 4 ×
// 18 = 288 grid units wide.
constexpr int kGroupsPerRow = 4;  // symbols per row, each shown in four rotations
constexpr int kCellWidth = 18;    // grid units
constexpr int kCellHeight = 18;

// Fills the whole field: the text first, then zeros up to capacity. Text longer than capacity is
// cut, and no zero follows it.
void SetText(char16_t* field, size_t capacity, std::u16string_view text) {
    for (size_t i = 0; i < capacity; ++i)
        field[i] = i < text.size() ? text[i] : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: symbol_sheet OUTPUT.png [SCALE]\n", stderr);
        return 2;
    }
    // atof gives 0 for text that is not a number, which the range check then refuses. The negated
    // form also refuses NaN.
    const double scale = argc == 3 ? std::atof(argv[2]) : 12.0;
    if (!(scale >= 1.0 && scale <= 64.0)) {
        std::fputs("symbol_sheet: SCALE must lie between 1 and 64\n", stderr);
        return 2;
    }
    // A platform already chosen in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    // Rows round up. For example, 9 items at 4 per row give (9 + 3) / 4 = 3 rows.
    const int items = kSymbolCount + 1;  // the label last
    const int rows = (items + kGroupsPerRow - 1) / kGroupsPerRow;
    // At the default scale of 12 the sheet is 288 × 12 = 3456 pixels wide.
    const int width = static_cast<int>(kGroupsPerRow * 4 * kCellWidth * scale);
    const int height = static_cast<int>(rows * kCellHeight * scale);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QPainterSurface surface(painter, width, height, &image);
    surface.FillRect(0, 0, width, height, kBackgroundColor);

    const ViewTransform view{0, 0, scale};
    const TextFont captionFont = SymbolFont(scale);
    for (int item = 0; item < items; ++item) {
        const int row = item / kGroupsPerRow;
        const int group = item % kGroupsPerRow;
        const bool label = item == kSymbolCount;
        // The label is drawn once, unrotated, in the first cell of its group.
        for (uint32_t rotation = 0; rotation < (label ? 1u : 4u); ++rotation) {
            SchematicObject o{};
            o.id = 1;
            o.pageId = 1;
            o.kind = static_cast<uint32_t>(label ? ObjectKind::Label : ObjectKind::Component);
            // Each symbol sits 6 grid units into its cell and 10 down, leaving room below it for
            // the caption at 16.
            o.x1 = o.x2 = (group * 4 + static_cast<int>(rotation)) * kCellWidth + 6;
            o.y1 = o.y2 = row * kCellHeight + 10;
            if (label) {
                SetText(o.value, kValueUnits, u"NET");
            } else {
                // The item index is used as the symbol number, so the sheet follows the catalog's
                // numbering.
                o.symbol = static_cast<uint32_t>(item);
                o.rotation = rotation;
                std::u16string reference(SymbolReferencePrefix(o.symbol));
                reference += u"1";
                SetText(o.reference, kReferenceUnits, reference);
                std::u16string_view value = SymbolDefaultValue(o.symbol);
                // A symbol whose default value is empty shows "10k", so every symbol carries some
                // value.
                SetText(o.value, kValueUnits, value.empty() ? u"10k" : value);
            }
            surface.SelectPen(kObjectPen);
            DrawSymbol(surface, view, o);
        }
        std::u16string caption(label ? u"Net label"
                                     : SymbolDisplayName(static_cast<uint32_t>(item)));
        // The caption starts one grid unit inside the group's left edge and names the whole group,
        // not each rotation.
        const PixelPoint at = PageToPixel(view, group * 4 * kCellWidth + 1, row * kCellHeight + 16);
        surface.Text(at.x, at.y, caption, captionFont, kPreviewColor);
    }
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "symbol_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
