/*
 * Fills a project with one fixed, dense page for painting benchmarks, and sets a view that frames
 * it. BuildWorstCasePage zeroes the whole project, adds a page, then appends wires, components and
 * labels through Add, which gives each the next object id and page 1. Every coordinate and text
 * comes from the loop indices alone, so each call builds the same page. SetWorstCaseView is
 * applied to a canvas view separately.
 */
#include "worst_case_page.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "symbols/symbol_catalog.h"

namespace kes::bench {
namespace {

// Clears the whole field, then copies at most capacity - 1 characters, so a zero unit always ends
// the text; with capacity 4, "R12x" keeps "R12". Each byte is widened unchanged.
void SetAscii(char16_t* field, size_t capacity, const char* text) {
    std::memset(field, 0, capacity * sizeof(char16_t));
    for (size_t i = 0; text[i] != 0 && i + 1 < capacity; ++i)
        field[i] = static_cast<char16_t>(text[i]);
}

// The object is taken by value so its id and page can be stamped; nextObjectId and objectCount
// advance together.
void Add(Project& p, SchematicObject o) {
    o.id = p.nextObjectId++;
    o.pageId = 1;
    p.objects[p.objectCount++] = o;
}

SchematicObject Segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SchematicObject o{};
    o.kind = static_cast<uint32_t>(ObjectKind::Wire);
    o.x1 = x1;
    o.y1 = y1;
    o.x2 = x2;
    o.y2 = y2;
    return o;
}

}  // namespace

void BuildWorstCasePage(Project& p) {
    // Zeroing everything resets every count and object before the id counters start at 1.
    std::memset(&p, 0, sizeof p);
    for (int i = 0; i < 16; ++i)
        p.identifier[i] = static_cast<uint8_t>(i + 1);
    p.nextPageId = 1;
    p.nextObjectId = 1;
    ProjectAddPage(p);

    // 40 rails across the page, each with 34 drops hanging from it: every drop's top is a T.
    for (int r = 0; r < 40; ++r) {
        // Rails lie 6 units apart from y = 2, and each drop spans y to y + 3, so a drop ends 3
        // units above the next rail.
        const int32_t y = 6 * r + 2;
        Add(p, Segment(2, y, 470, y));
        for (int d = 0; d < 34; ++d) {
            // r % 3 shifts the drops by 0, 1 or 2 from rail to rail; rail 4, drop 2 sits at x = 5
            // + 26 + 1 = 32.
            const int32_t x = 5 + 13 * d + (r % 3);
            Add(p, Segment(x, y, x, y + 3));
        }
    }
    // 500 components, every symbol in every rotation over the set.
    char ref[16], value[32];
    for (int i = 0; i < 500; ++i) {
        SchematicObject c{};
        c.kind = static_cast<uint32_t>(ObjectKind::Component);
        c.symbol = static_cast<uint32_t>(i % kSymbolCount);
        // The rotation steps once per full pass over the symbols, cycling through 0 to 3.
        c.rotation = static_cast<uint32_t>((i / kSymbolCount) % 4);
        // 25 components per row, 19 units apart; i / 25 gives 20 rows, 12 units apart.
        c.x1 = c.x2 = 8 + (i % 25) * 19;
        c.y1 = c.y2 = 12 + (i / 25) * 12;
        std::string prefix;
        for (char16_t u : SymbolReferencePrefix(c.symbol))
            prefix += static_cast<char>(u);
        std::snprintf(ref, sizeof ref, "%s%d", prefix.c_str(), i + 1);
        std::snprintf(value, sizeof value, "%dk%d", 1 + i % 97, i % 10);
        SetAscii(c.reference, kReferenceUnits, ref);
        SetAscii(c.value, kValueUnits, value);
        Add(p, c);
    }
    for (int i = 0; i < 148; ++i) {
        SchematicObject l{};
        l.kind = static_cast<uint32_t>(ObjectKind::Label);
        l.x1 = l.x2 = 3 + (i % 37) * 12;
        l.y1 = l.y2 = 8 + (i / 37) * 60;
        std::snprintf(value, sizeof value, "NET_%03d", i);
        SetAscii(l.value, kValueUnits, value);
        Add(p, l);
    }
}

void SetWorstCaseView(CanvasView& view) {
    view.scale = 4.0;
    view.originX = -2.0;
    view.originY = -2.0;
    view.gridVisible = 1;
}

}  // namespace kes::bench
