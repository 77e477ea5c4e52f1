// What stands where on one page: its wires and buses (found by a point that lies on them), and
// its points (wire ends, junctions, pins, labels) found by place. One index serves the nets, the
// design check and the junction dots on screen and in print, so that they all read the one join
// rule (PointOnWire) the same way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "document/project.h"

namespace kes {

enum class SpotKind : uint8_t { WireEnd, Junction, Pin, Label };

struct PageSpot {
    int32_t x, y;
    SpotKind kind;
    uint32_t row;  // of the object table
    uint32_t pin;  // the pin's index in SymbolPins (pins only); 0 or 1 for the ends of a wire
};

class PageIndex {
  public:
    PageIndex(const Project& project, uint32_t pageId);
    // The index of the objects at `rows` of the table, all of page pageId.
    PageIndex(const Project& project, uint32_t pageId, std::span<const uint32_t> rows);

    uint32_t pageId() const { return pageId_; }

    // Every point of the page by row, then column, then kind, object-table row and pin.
    std::span<const PageSpot> spots() const { return spots_; }
    // The points at (x, y), and those of row y from column x0 to x1, in the same order.
    std::span<const PageSpot> At(int32_t x, int32_t y) const { return InRow(y, x, x); }
    std::span<const PageSpot> InRow(int32_t y, int32_t x0, int32_t x1) const;
    size_t CountAt(int32_t x, int32_t y, SpotKind kind) const;

    // Calls f(row) for every wire through (x, y) by the join rule (buses never count), in no
    // particular order.
    template <class F>
    void ForEachWireAt(int32_t x, int32_t y, F&& f) const {
        const auto row = [&f](const Run& r) { f(r.row); };
        Scan(wireRows_, y, x, row);
        Scan(wireColumns_, x, y, row);
    }
    // The same for buses, which join nothing but may be met.
    template <class F>
    void ForEachBusAt(int32_t x, int32_t y, F&& f) const {
        const auto row = [&f](const Run& r) { f(r.row); };
        Scan(busRows_, y, x, row);
        Scan(busColumns_, x, y, row);
    }
    size_t WiresAt(int32_t x, int32_t y, uint32_t exceptRow = UINT32_MAX) const;
    size_t BusesAt(int32_t x, int32_t y) const;

    // The directions in which the page's wires leave (x, y): bit 1 left, 2 right, 4 up, 8 down
    // (what WireDirectionMask gives, at any point).
    uint32_t MaskAt(int32_t x, int32_t y) const;

  private:
    // A straight segment on one grid line: a row for horizontal ones, a column for vertical ones
    // and single points. reach is the furthest `to` of this run and every one before it on the
    // line, so a search walks back from the point only while some run may still cover it.
    struct Run {
        int32_t line;
        int32_t from, to;
        uint32_t row;
        int32_t reach;
    };
    static void AddRun(std::vector<Run>& rows, std::vector<Run>& columns, const SchematicObject& o,
                       uint32_t row);
    static void SortRuns(std::vector<Run>& runs);
    // Calls f(run) for every run of `line` that covers `at`.
    template <class F>
    static void Scan(const std::vector<Run>& runs, int32_t line, int32_t at, const F& f) {
        // The first run of the line that starts beyond `at`; the runs before it start at or
        // before it.
        size_t lo = 0, hi = runs.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (runs[mid].line < line || (runs[mid].line == line && runs[mid].from <= at)) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        for (size_t k = lo; k-- > 0;) {
            const Run& r = runs[k];
            if (r.line != line || r.reach < at) {
                break;
            }
            if (r.to >= at) {
                f(r);
            }
        }
    }

    uint32_t pageId_;
    std::vector<PageSpot> spots_;
    std::vector<Run> wireRows_, wireColumns_, busRows_, busColumns_;
};

// One index for each page of the project that holds objects, in the order of their page ids.
std::vector<PageIndex> IndexPages(const Project& project);

}  // namespace kes
