// The Design Check window's logic: runs the design check on the whole project, turns the findings
// into the list the window shows (grouped by severity, with counts), keeps the markers the pages
// draw, and brings a chosen finding into view on its page. The window itself is a port, so the
// list is driven without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "document/project.h"
#include "erc/erc.h"

namespace kes {

inline constexpr char16_t kDesignCheckCaption[] = u"Design Check";

struct DesignCheckLine {
    std::u16string code, message, page, position;  // position as "(x, y)"
    size_t finding;                                // for ShowDesignCheckFinding
};

struct DesignCheckGroup {
    Severity severity;
    std::u16string title;  // "Errors (2)", "Warnings (1)", "Notes (3)"
    std::vector<DesignCheckLine> lines;
};

struct DesignCheckListing {
    std::u16string summary;                // the counts, or that the project is clean
    std::vector<DesignCheckGroup> groups;  // the severities that have findings, worst first
};

// The modeless "Design Check" window.
class DesignCheckWindow {
  public:
    virtual ~DesignCheckWindow() = default;
    // Shows the window with the listing, or brings an open one up to date and to the front.
    virtual void ShowListing(const DesignCheckListing& listing) = 0;
};

class DesignCheck {
  public:
    // Checks every page of the project, open or not; the markers follow the new findings.
    const DesignCheckListing& Run(const Project& project, const Connectivity& nets);
    // The list was closed (or its project went): no findings, no markers.
    void Clear();

    const DesignCheckListing& listing() const { return listing_; }
    // A check ran and its list was not closed since.
    bool HasRun() const { return !listing_.summary.empty(); }
    // The finding of a line of the list; nullptr for an index that is none.
    const Finding* At(size_t index) const {
        return index < findings_.size() ? &findings_[index] : nullptr;
    }
    std::span<const PageMarker> Markers(uint32_t pageId) const;

  private:
    std::vector<Finding> findings_;
    std::vector<std::pair<uint32_t, PageMarker>> markers_;  // by page id
    std::vector<PageMarker> flat_;                          // markers_ without the page ids
    DesignCheckListing listing_;
};

// Brings a finding into view in the window of its page: ends the gesture in progress, centres
// the view on the finding's position and selects the objects concerned that lie on that page.
void ShowFindingOnPage(PageWindow& window, const Finding& finding);

}  // namespace kes
