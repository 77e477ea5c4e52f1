// Pages and their windows: opening a page's window, New Page, Open Page, Page Properties, the
// page order, and the Window menu's list of the open page windows.
#include "app/frame.h"

#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "app/frame_text.h"
#include "document/page_edit.h"

namespace kes {

// An index past the page count returns null with no refresh. A page that already has a window gets
// it activated and returned before the refresh at the end.
PageWindow* Frame::OpenPageWindow(uint32_t index) {
    if (index >= state_->project.pageCount) {
        return nullptr;
    }
    const PageEntry& page = state_->project.pages[index];
    for (PageWindow* w : window_.PageWindows()) {
        if (w->pageId == page.id) {
            window_.ActivatePageWindow(w);
            return w;
        }
    }
    PageWindow* w = window_.CreatePageWindow(page.id, PageName(page));
    // A window whose canvas cannot attach is destroyed at once, so no page window is ever kept
    // without its canvas.
    if (w != nullptr && !CanvasAttach(*w, this, &state_->project, page.id)) {
        window_.DestroyPageWindow(w);
        w = nullptr;
    }
    if (w != nullptr) {
        // Every history of the project is asked before a deleted component's fields go.
        HistoryJoin(w->canvas->history, simulation_->SpareHistory());
    }
    // Both a failed creation and a failed attach end here with w null, and share this one message.
    if (w == nullptr) {
        ShowError(
            u"The page is in the project, but its window could not be opened. Use Open Page "
            u"to try again.",
            u"Kestrine");
    }
    RefreshFrameUi();
    return w;
}

// Destroys each window in the list PageWindows returns.
void Frame::CloseAllPageWindows() {
    for (PageWindow* w : window_.PageWindows()) {
        window_.DestroyPageWindow(w);
    }
}

// With no project open, New Page starts a new project instead.
void Frame::NewPageCommand() {
    if (!state_->projectOpen) {
        NewProjectCommand();
        return;
    }
    // A refused add changes nothing and only shows the limit notice.
    if (!ProjectAddPage(state_->project)) {
        ShowNotice(u"This project has reached the limit of 128 pages.", u"Kestrine",
                   MessageIcon::Information);
        return;
    }
    Changed(ProjectChange::PageAdded);
    // The window opened is the one for the page at the last index.
    OpenPageWindow(state_->project.pageCount - 1);
    RefreshFrameUi();
}

// A move that ProjectMovePage accepts but that keeps the page in place returns true without
// marking the project changed.
bool Frame::MovePage(uint32_t from, uint32_t to) {
    if (!state_->projectOpen || !ProjectMovePage(state_->project, from, to)) {
        return false;
    }
    if (from != to) {
        Changed(ProjectChange::PagesOrdered);
    }
    return true;
}

void Frame::OpenPageCommand() {
    std::vector<std::u16string> lines;
    for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
        const PageEntry& page = state_->project.pages[i];
        char number[16];
        // Each line reads "ID: name", cut to 159 units. Page id 7 named "Power" gives "7: Power".
        std::snprintf(number, sizeof number, "%u: ", page.id);
        lines.push_back(Bounded(Ascii(number) + PageName(page), 160));
    }
    // The dialog returns a position in the project's page order, not a page id. A negative result
    // means nothing is opened.
    const int chosen = dialogs_.RunOpenPage(lines);
    if (chosen >= 0) {
        OpenPageWindow(static_cast<uint32_t>(chosen));
    }
}

void Frame::PagePropertiesCommand() {
    PageWindow* active = window_.ActivePageWindow();
    // With no active window the search looks for id 0, and the notice shows only when no page has
    // that id.
    const uint32_t pageId = active ? active->pageId : 0;
    PageEntry* entry = nullptr;
    for (uint32_t i = 0; i < state_->project.pageCount && entry == nullptr; ++i) {
        if (state_->project.pages[i].id == pageId) {
            entry = &state_->project.pages[i];
        }
    }
    if (entry == nullptr) {
        ShowNotice(u"Open a schematic page first.", u"Page Properties", MessageIcon::None);
        return;
    }
    std::u16string name = PageName(*entry);
    // The dialog edits name in place. The title is reset from the stored entry either way, so a
    // refused rename puts back the old name.
    if (dialogs_.RunPageProperties(name)) {
        if (name != PageName(*entry) && ProjectRenamePage(state_->project, pageId, name)) {
            Changed(ProjectChange::PageRenamed);
        }
        window_.SetPageWindowTitle(active, PageName(*entry));
    }
    RefreshFrameUi();
}

// active stays -1 when the active window is not in windows. A window whose page id matches no page
// gets an empty title.
std::vector<std::u16string> Frame::WindowTitles(const std::vector<PageWindow*>& windows,
                                                int& active) {
    std::vector<std::u16string> titles;
    active = -1;
    for (const PageWindow* w : windows) {
        if (w == window_.ActivePageWindow()) {
            active = int(titles.size());
        }
        std::u16string title;
        for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
            if (state_->project.pages[i].id == w->pageId) {
                title = PageName(state_->project.pages[i]);
            }
        }
        titles.push_back(title);
    }
    return titles;
}

std::vector<WindowListEntry> Frame::WindowList() {
    int active;
    const std::vector<std::u16string> titles = WindowTitles(window_.PageWindows(), active);
    return WindowListEntries(titles, active);
}

// Both paths give an index into the window list. A -1 from a cancelled dialog, or an index past
// the snapshot's size, leaves the active window and the frame UI unchanged.
void Frame::WindowListCommand(uint32_t id) {
    const std::vector<PageWindow*> windows = window_.PageWindows();
    int chosen = -1;
    if (id == cmd::kMoreWindows) {
        int active;
        const std::vector<std::u16string> titles = WindowTitles(windows, active);
        chosen = dialogs_.RunWindowList(titles, active);
    } else {
        for (const WindowListEntry& entry : WindowList()) {
            if (entry.id == id) {
                chosen = entry.window;
            }
        }
    }
    if (chosen >= 0 && size_t(chosen) < windows.size()) {
        window_.ActivatePageWindow(windows[size_t(chosen)]);
        RefreshFrameUi();
    }
}

}  // namespace kes
