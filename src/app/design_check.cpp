/*
 * Runs the design checker over a project, keeps its findings, and derives from them per-page
 * markers for the canvas and a grouped text listing. Run fills all of these; Clear empties them.
 * The markers are kept as (page, marker) pairs sorted by page, with flat_ holding the same markers
 * in the same order, so one page's markers form a single span. ShowFindingOnPage selects a
 * finding's objects in a page window and centres the view on its point.
 */
#include "app/design_check.h"

#include <algorithm>
#include <cstdio>

#include "app/message_text.h"
#include "canvas/canvas_input.h"
#include "platform/platform.h"

namespace kes {
namespace {

// Widens each byte to one UTF-16 unit, so it is only meant for ASCII text.
std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text != 0; ++text) {
        out += static_cast<char16_t>(*text);
    }
    return out;
}

// 1 gives "1 error" and 3 gives "3 errors"; longer text is cut at 47 characters by the buffer.
std::u16string Counted(size_t n, const char* one, const char* many) {
    char text[48];
    std::snprintf(text, sizeof text, "%zu %s", n, n == 1 ? one : many);
    return Ascii(text);
}

MarkerKind KindOf(Severity severity) {
    return severity == Severity::Error     ? MarkerKind::Error
           : severity == Severity::Warning ? MarkerKind::Warning
                                           : MarkerKind::Info;
}

}  // namespace

const DesignCheckListing& DesignCheck::Run(const Project& project, const Connectivity& nets) {
    findings_ = CheckDesign(project, nets);
    markers_.clear();
    for (const Finding& f : findings_) {
        markers_.push_back({f.pageId, {f.x, f.y, KindOf(f.severity)}});
    }
    // One page's markers lie together; within a page the worst is drawn last, on top.
    std::stable_sort(markers_.begin(), markers_.end(), [](const auto& a, const auto& b) {
        // Orders by page, then by kind descending; the stable sort keeps the findings' order among
        // equal keys.
        return a.first != b.first ? a.first < b.first : a.second.kind > b.second.kind;
    });
    // Rebuilt in markers_' order, so an index range in one is the same range in the other, which
    // Markers relies on.
    flat_.clear();
    for (const auto& m : markers_) {
        flat_.push_back(m.second);
    }

    listing_ = {};
    static constexpr struct {
        Severity severity;
        const char* title;
    } kGroups[] = {
        {Severity::Error, "Errors"}, {Severity::Warning, "Warnings"}, {Severity::Info, "Notes"}};
    std::u16string counts;
    for (const auto& g : kGroups) {
        DesignCheckGroup group{g.severity, {}, {}};
        for (size_t k = 0; k < findings_.size(); ++k) {
            const Finding& f = findings_[k];
            if (f.severity != g.severity) {
                continue;
            }
            char position[40];
            std::snprintf(position, sizeof position, "(%d, %d)", f.x, f.y);
            // Each line also keeps k, its index into findings_, so a listed row leads back to its
            // full finding.
            group.lines.push_back({MessageText(f.code), MessageText(f.message),
                                   MessageText(FindingPageName(project, f.pageId)), Ascii(position),
                                   k});
        }
        const size_t n = group.lines.size();
        // A severity with no findings gets neither a group nor a place in the counts.
        if (n == 0) {
            continue;
        }
        group.title = Ascii(g.title) + u" (" + Ascii(std::to_string(n).c_str()) + u")";
        listing_.groups.push_back(std::move(group));
        const std::u16string part = g.severity == Severity::Error ? Counted(n, "error", "errors")
                                    : g.severity == Severity::Warning
                                        ? Counted(n, "warning", "warnings")
                                        : Counted(n, "note", "notes");
        counts += (counts.empty() ? u"" : u", ") + part;
    }
    char scope[64];
    std::snprintf(scope, sizeof scope, " on %u %s.", project.pageCount,
                  project.pageCount == 1 ? "page" : "pages");
    // Two errors and one note on three pages give "2 errors, 1 note on 3 pages."
    listing_.summary =
        findings_.empty() ? u"No problems found" + Ascii(scope) : counts + Ascii(scope);
    return listing_;
}

void DesignCheck::Clear() {
    findings_.clear();
    markers_.clear();
    flat_.clear();
    listing_ = {};
}

std::span<const PageMarker> DesignCheck::Markers(uint32_t pageId) const {
    // lower_bound relies on markers_ being sorted by page; the loop then walks to the end of that
    // page's run, so a page without markers gets an empty span.
    const auto first = std::lower_bound(markers_.begin(), markers_.end(), pageId,
                                        [](const auto& m, uint32_t id) { return m.first < id; });
    auto last = first;
    while (last != markers_.end() && last->first == pageId) {
        ++last;
    }
    const size_t from = size_t(first - markers_.begin());
    return std::span<const PageMarker>(flat_).subspan(from, size_t(last - first));
}

void ShowFindingOnPage(PageWindow& window, const Finding& finding) {
    CanvasView* v = window.canvas;
    if (v == nullptr) {
        return;
    }
    CancelGesture(*v);
    ClearSelection(*v);
    // binary_search needs finding.objectIds sorted; only objects on the window's own page are
    // selected.
    for (uint32_t i = 0; i < v->project->objectCount; ++i) {
        const SchematicObject& o = v->project->objects[i];
        if (o.pageId == v->pageId &&
            std::binary_search(finding.objectIds.begin(), finding.objectIds.end(), o.id)) {
            v->selection[v->selectionCount++] = o.id;
        }
    }
    // Half the client width in pixels, divided by the scale, is half the view's width in page
    // units; with width 800 and scale 4, originX is finding.x - 100, which puts the finding at the
    // centre.
    v->originX = finding.x - window.ClientWidth() / (2 * v->scale);
    v->originY = finding.y - window.ClientHeight() / (2 * v->scale);
    MarkChanged(*v);
    window.Invalidate();
    NotifyViewChanged(*v);
}

}  // namespace kes
