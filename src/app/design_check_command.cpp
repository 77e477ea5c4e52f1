// Design > Run Design Check: the list of findings, the markers on the pages, and a finding
// brought into view on its page.
#include "app/frame.h"

namespace kes {

// Run checks every page of the project against the current circuit's nets and keeps the findings
// in designCheck_, so the indexes ShowDesignCheckFinding gets later refer to this run's findings.
void Frame::RunDesignCheckCommand() {
    if (!state_->projectOpen) {
        ShowNotice(u"There is no project to check. Open or create a project first.",
                   kDesignCheckCaption, MessageIcon::Information);
        return;
    }
    const DesignCheckListing& listing = designCheck_.Run(state_->project, CurrentCircuit()->nets);
    // Without a Design Check window the check still runs and its markers still reach the pages.
    if (DesignCheckWindow* list = window_.DesignCheckList()) {
        list->ShowListing(listing);
    }
    // Each page window is invalidated so that it redraws with the renewed markers, which it
    // fetches through PageMarkers.
    for (PageWindow* w : window_.PageWindows()) {
        w->Invalidate();
    }
}

void Frame::ShowDesignCheckFinding(size_t index) {
    const Finding* finding = designCheck_.At(index);
    if (finding == nullptr) {
        return;
    }
    // The finding names its page by id, and this search turns that id into the table index
    // OpenPageWindow takes; a page deleted since the check matches no id and reaches the notice
    // below.
    for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
        if (state_->project.pages[i].id == finding->pageId) {
            // If the window cannot be opened, nothing more happens and no notice is shown.
            if (PageWindow* w = OpenPageWindow(i)) {
                ShowFindingOnPage(*w, *finding);
                w->SetFocus();
            }
            return;
        }
    }
    ShowNotice(u"The page of this finding is no longer in the project. Run the check again.",
               kDesignCheckCaption, MessageIcon::Information);
}

void Frame::DesignCheckClosed() {
    designCheck_.Clear();
    // Each window redraws so that the cleared markers leave it.
    for (PageWindow* w : window_.PageWindows()) {
        w->Invalidate();
    }
}

}  // namespace kes
