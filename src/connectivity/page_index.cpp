/*
 * Builds a lookup of one page's objects: each object becomes point spots (wire ends, junctions,
 * label anchors, component pins) and, for horizontal and vertical wires and buses, runs along one
 * grid line. The spots are sorted by row and then column, so a binary search finds one point or a
 * stretch of a row, and each run list is sorted by line and start and given a running reach so
 * Scan can stop early. Every query only reads these sorted vectors, so the constructor must finish
 * before any of them is called. IndexPages sorts the whole object table into pages in one pass.
 */
#include "connectivity/page_index.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "symbols/symbol_pins.h"

namespace kes {
namespace {

// The y-then-x order is the one InRow's lower_bound relies on; kind, row and pin break the
// remaining ties so the order does not depend on the sort.
bool SpotLess(const PageSpot& a, const PageSpot& b) {
    return std::tie(a.y, a.x, a.kind, a.row, a.pin) < std::tie(b.y, b.x, b.kind, b.row, b.pin);
}

std::vector<uint32_t> RowsOfPage(const Project& project, uint32_t pageId) {
    std::vector<uint32_t> rows;
    // The count is clamped to kMaxObjects so the loop never reads past the table.
    for (uint32_t i = 0; i < std::min(project.objectCount, kMaxObjects); ++i) {
        if (project.objects[i].pageId == pageId) {
            rows.push_back(i);
        }
    }
    return rows;
}

}  // namespace

PageIndex::PageIndex(const Project& project, uint32_t pageId)
    : PageIndex(project, pageId, RowsOfPage(project, pageId)) {}

// The rows are taken as given and are not checked against pageId; a kind outside the switch adds
// nothing.
PageIndex::PageIndex(const Project& project, uint32_t pageId, std::span<const uint32_t> rows)
    : pageId_(pageId) {
    for (uint32_t i : rows) {
        const SchematicObject& o = project.objects[i];
        switch (static_cast<ObjectKind>(o.kind)) {
            case ObjectKind::Wire:
                spots_.push_back({o.x1, o.y1, SpotKind::WireEnd, i, 0});
                spots_.push_back({o.x2, o.y2, SpotKind::WireEnd, i, 1});
                AddRun(wireRows_, wireColumns_, o, i);
                break;
            case ObjectKind::Bus:
                AddRun(busRows_, busColumns_, o, i);
                break;
            case ObjectKind::Junction:
                spots_.push_back({o.x1, o.y1, SpotKind::Junction, i, 0});
                break;
            case ObjectKind::Label:
                spots_.push_back({o.x1, o.y1, SpotKind::Label, i, 0});
                break;
            case ObjectKind::Component: {
                const auto pins = SymbolPins(o.symbol);
                for (uint32_t k = 0; k < pins.size(); ++k) {
                    const PinPoint at = PinPosition(o, pins[k]);
                    spots_.push_back({at.x, at.y, SpotKind::Pin, i, k});
                }
                break;
            }
        }
    }
    std::sort(spots_.begin(), spots_.end(), SpotLess);
    SortRuns(wireRows_);
    SortRuns(wireColumns_);
    SortRuns(busRows_);
    SortRuns(busColumns_);
}

void PageIndex::AddRun(std::vector<Run>& rows, std::vector<Run>& columns, const SchematicObject& o,
                       uint32_t row) {
    // A slanting segment holds no point by the join rule (only its ends, as points, join).
    if (o.x1 == o.x2) {
        columns.push_back({o.x1, std::min(o.y1, o.y2), std::max(o.y1, o.y2), row, 0});
    } else if (o.y1 == o.y2) {
        rows.push_back({o.y1, std::min(o.x1, o.x2), std::max(o.x1, o.x2), row, 0});
    }
}

void PageIndex::SortRuns(std::vector<Run>& runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return std::tie(a.line, a.from, a.to, a.row) < std::tie(b.line, b.from, b.to, b.row);
    });
    for (size_t k = 0; k < runs.size(); ++k) {
        const bool sameLine = k > 0 && runs[k - 1].line == runs[k].line;
        // Example on one line: runs [0,3], [2,4], [6,8] get reach 3, 4, 8, so Scan at 9 stops at
        // once; had the first been [0,10], every reach would be 10 and the walk would go back to
        // it.
        runs[k].reach = sameLine ? std::max(runs[k - 1].reach, runs[k].to) : runs[k].to;
    }
}

std::span<const PageSpot> PageIndex::InRow(int32_t y, int32_t x0, int32_t x1) const {
    // Finds the first spot at or after (y, x0) in row-then-column order; the loop then takes spots
    // while they stay in row y up to x1, giving an empty span when x1 < x0.
    const auto first =
        std::lower_bound(spots_.begin(), spots_.end(), std::pair{y, x0},
                         [](const PageSpot& s, const std::pair<int32_t, int32_t>& p) {
                             return s.y != p.first ? s.y < p.first : s.x < p.second;
                         });
    auto last = first;
    while (last != spots_.end() && last->y == y && last->x <= x1) {
        ++last;
    }
    return {first, last};
}

size_t PageIndex::CountAt(int32_t x, int32_t y, SpotKind kind) const {
    const auto at = At(x, y);
    return size_t(
        std::count_if(at.begin(), at.end(), [&](const PageSpot& s) { return s.kind == kind; }));
}

size_t PageIndex::WiresAt(int32_t x, int32_t y, uint32_t exceptRow) const {
    size_t n = 0;
    // The bool adds 1 or 0, so the wire at exceptRow is left out of the count; the default matches
    // no row.
    ForEachWireAt(x, y, [&](uint32_t row) { n += row != exceptRow; });
    return n;
}

size_t PageIndex::BusesAt(int32_t x, int32_t y) const {
    size_t n = 0;
    ForEachBusAt(x, y, [&](uint32_t) { ++n; });
    return n;
}

uint32_t PageIndex::MaskAt(int32_t x, int32_t y) const {
    uint32_t mask = 0;
    // A run's own extent says where it leaves the point: the rows left and right, the columns
    // up and down (a single point leaves nowhere).
    const auto leaving = [&](const std::vector<Run>& runs, int32_t line, int32_t at, uint32_t less,
                             uint32_t more) {
        Scan(runs, line, at,
             [&](const Run& r) { mask |= (r.from < at ? less : 0u) | (r.to > at ? more : 0u); });
    };
    // Only wire runs are read, so buses never set a bit. Example: a wire (0,5)-(10,5) and a wire
    // (4,5)-(4,9) give, at (4,5), 1 and 2 from the row and 8 from the column, mask 11: three bits,
    // so MaskNeedsDot holds.
    leaving(wireRows_, y, x, 1, 2);
    leaving(wireColumns_, x, y, 4, 8);
    return mask;
}

std::vector<PageIndex> IndexPages(const Project& project) {
    // The map keeps page ids ascending, which gives the returned order, and a page with no objects
    // gets no index.
    std::map<uint32_t, std::vector<uint32_t>> rows;
    for (uint32_t i = 0; i < std::min(project.objectCount, kMaxObjects); ++i) {
        rows[project.objects[i].pageId].push_back(i);
    }
    std::vector<PageIndex> pages;
    pages.reserve(rows.size());
    for (const auto& [pageId, pageRows] : rows) {
        // Each index is built from its page's rows, so the table is scanned once rather than once
        // per page.
        pages.emplace_back(project, pageId, pageRows);
    }
    return pages;
}

}  // namespace kes
