#include "app/frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "app/commands.h"
#include "app/message_text.h"
#include "app/palette.h"
#include "canvas/canvas_commands.h"
#include "canvas/canvas_input.h"
#include "canvas/paste_gesture.h"
#include "document/atomic_save.h"
#include "document/clipboard.h"
#include "document/page_edit.h"
#include "document/project_file.h"
#include "partsdb/isql_home.h"
#include "partsdb/part_placement.h"
#include "partsdb/parts_browser.h"
#include "platform/platform.h"

namespace kes {
namespace {

constexpr size_t kMessageUnits = 512;

// Cuts text to a buffer of capacity units (terminator included), as the fixed buffers do.
std::u16string Bounded(std::u16string text, size_t capacity) {
    if (text.size() > capacity - 1) {
        text.resize(capacity - 1);
    }
    return text;
}

std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::strlen(text));
}

std::u16string_view PathOf(const FrameState& s) {
    return {s.projectPath, platform::TextLength(s.projectPath, kPathUnits)};
}

void SetPath(FrameState& s, std::u16string_view path) {
    std::memset(s.projectPath, 0, sizeof s.projectPath);
    path.substr(0, kPathUnits - 1).copy(s.projectPath, kPathUnits - 1);
}

std::u16string PageName(const PageEntry& page) {
    return {page.name, platform::TextLength(page.name, kPageNameUnits)};
}

// A reader's message for a file the user did not pick in a dialog: the file comes first, so it
// is clear which one was refused. Control characters in the name show as '?', so a name cannot
// break the message into lines of its own.
std::u16string NamedFileMessage(std::u16string_view name, std::u16string_view message) {
    std::u16string shown(name);
    for (char16_t& c : shown) {
        if (c < 0x20 || c == 0x7F) {
            c = u'?';
        }
    }
    return u"The project file \"" + shown + u"\" could not be opened.\n\n" +
           std::u16string(message);
}

}  // namespace

Frame::Frame(FrameWindow& window, Dialogs& dialogs)
    : window_(window),
      dialogs_(dialogs),
      state_(static_cast<FrameState*>(std::calloc(1, sizeof(FrameState)))),
      work_(static_cast<Project*>(std::calloc(1, sizeof(Project)))) {
    if (state_ == nullptr || work_ == nullptr) {
        std::free(state_);
        std::free(work_);
        throw std::bad_alloc();
    }
    simulation_ = std::make_unique<SimulationCommands>(*this, window_, dialogs_);
    listeners_.push_back(simulation_.get());
}

Frame::~Frame() {
    simulation_.reset();  // a run's thread is waited for before the project goes
    if (state_->partsDbConnected) {
        PartsDb_Close(&state_->partsDb);
    }
    std::free(state_);
    std::free(work_);
}

std::u16string Frame::ConnectPartsDatabase() {
    char home[kIsqlHomeBytes];
    const bool resolved = ResolveIsqlHome(home, sizeof home) != 0;
    state_->partsDbConnected = resolved && PartsDb_Open(&state_->partsDb, home);
    partsUnavailableReason_.clear();
    if (state_->partsDbConnected) {
        partsHome_ = home;
        return u"Ready - Parts database connected";
    }
    // The reason follows, so that a home without a database, or one that is missing, says what
    // to do about it; the status line that replaces this text keeps the plain word.
    // A control character in a home's name shows as '?', so it cannot break the line.
    const char* reason =
        resolved ? PartsDb_LastError(&state_->partsDb) : UnresolvedIsqlHomeReason();
    std::u16string text = u"Ready - Parts database unavailable";
    std::u16string wide;
    if (*reason && platform::Utf8ToUtf16(reason, wide)) {
        for (char16_t& c : wide) {
            if (c < 0x20 || c == 0x7F) {
                c = u'?';
            }
        }
        text += u": " + wide;
        partsUnavailableReason_ = Bounded(wide, kMessageUnits);
    }
    return Bounded(text, kMessageUnits);
}

void Frame::OnDestroy() {
    simulation_->ProjectClosing();
    CleanRecovery();  // a normal exit, whatever the save question's answer was
    if (state_->partsDbConnected) {
        PartsDb_Close(&state_->partsDb);
        state_->partsDbConnected = false;
    }
}

bool Frame::OnCloseRequest() {
    sessionAnswered_ = false;  // an answer for a session end that did not come counts no more
    if (!QuerySaveChanges()) {
        return false;
    }
    window_.DestroyMainWindow();
    return true;
}

bool Frame::OnQueryEndSession(bool mayAsk) {
    const bool ok = !mayAsk || QuerySaveChanges();
    sessionAnswered_ = ok;
    return ok;
}

void Frame::OnEndSession() {
    if (sessionAnswered_) {
        window_.DestroyMainWindow();
        return;
    }
    OnCloseRequest();
}

void Frame::ShowPlaceholder() {
    ShowNotice(kPlaceholderText, u"Kestrine", MessageIcon::Information);
}

void Frame::ShowError(std::u16string_view text, std::u16string_view caption) {
    ShowNotice(text, caption, MessageIcon::Error);
}

void Frame::ShowNotice(std::u16string_view text, std::u16string_view caption, MessageIcon icon) {
    dialogs_.ShowMessage(OkMessage(text, caption, icon));
}

void Frame::OnCommand(uint32_t id) {
    statusNote_.clear();
    Dispatch(id);
    RefreshFrameUi();
}

void Frame::Dispatch(uint32_t id) {
    if (CanvasOnCommand(window_.ActivePageWindow(), id) || simulation_->OnCommand(id)) {
        return;
    }
    switch (id) {
        case cmd::kNewProject:
            NewProjectCommand();
            return;
        case cmd::kNewPageKey:
        case cmd::kNewPage:
            NewPageCommand();
            return;
        case cmd::kOpenProject:
            OpenProjectCommand();
            return;
        case cmd::kSave:
            SaveProjectCommand(false);
            return;
        case cmd::kSaveAs:
            SaveProjectCommand(true);
            return;
        case cmd::kExit:
            OnCloseRequest();
            return;
        case cmd::kCloseProject:
            if (QuerySaveChanges()) {
                CloseProject();
            }
            return;
        case cmd::kCopy:
            CopyCommand();
            return;
        case cmd::kCut:
            CutCommand();
            return;
        case cmd::kPaste:
            PasteCommand();
            return;
        case cmd::kSelectAll:
            return;  // the canvas's; nothing without a page window
        case cmd::kSymbolPalette:
            ShowPaletteWindow(true);
            return;
        case cmd::kPartsPalette:
            ShowPaletteWindow(!window_.PaletteVisible());
            return;
        case cmd::kFindPart:
            PartsDialogCommand(cmd::kFindPart);
            return;
        case cmd::kListParts:
            PartsDialogCommand(cmd::kListParts);
            return;
        case cmd::kSelectPartLibrary:
            PartsDialogCommand(cmd::kSelectPartLibrary);
            return;
        case cmd::kCascade:
            window_.ArrangePageWindows(Arrangement::Cascade);
            return;
        case cmd::kTileHorizontally:
            window_.ArrangePageWindows(Arrangement::TileHorizontally);
            return;
        case cmd::kTileVertically:
            window_.ArrangePageWindows(Arrangement::TileVertically);
            return;
        case cmd::kCloseAll:
            CloseAllPageWindows();
            RefreshFrameUi();
            return;
        case cmd::kAbout:
            ShowNotice(kAboutText, u"About Kestrine", MessageIcon::Information);
            return;
        case cmd::kPageProperties:
            PagePropertiesCommand();
            return;
        case cmd::kOpenPage:
            if (state_->projectOpen) {
                OpenPageCommand();
            }
            return;
        case cmd::kRunDesignCheck:
            RunDesignCheckCommand();
            return;
        case cmd::kCreateNetlistText:
        case cmd::kCreateNetlistDatabase:
            CreateNetlistCommand(id == cmd::kCreateNetlistDatabase);
            return;
        case cmd::kBillOfMaterials:
            BillOfMaterialsCommand();
            return;
        default:
            break;
    }
    if (id >= cmd::kFirstPlaceholder && id <= cmd::kLastPlaceholder) {
        ShowPlaceholder();
        return;
    }
    if (id >= cmd::kFirstWindowListId && id <= cmd::kMoreWindows) {
        WindowListCommand(id);
    }
    // Any other id is no command of the editor's.
}

// ---- the clipboard ----------------------------------------------------------------------------

bool Frame::CopyCommand() {
    const std::vector<SchematicObject> objects = CanvasSelectedObjects(window_.ActivePageWindow());
    if (clipboard_ == nullptr || objects.empty()) {
        return false;
    }
    // The components' part links and models go with them.
    const uint32_t count = uint32_t(objects.size());
    clipboard_->Put(EncodeClipboard(objects.data(), count,
                                    ClipboardFieldsOf(state_->project, objects.data(), count)),
                    ClipboardTextList(objects));
    return true;
}

void Frame::CutCommand() {
    // The selection goes only once the clipboard holds it: a cut never loses objects.
    if (CopyCommand()) {
        CanvasOnCommand(window_.ActivePageWindow(), cmd::kDelete);
    }
}

void Frame::PasteCommand() {
    PageWindow* active = window_.ActivePageWindow();
    std::vector<uint8_t> data;
    if (clipboard_ == nullptr || active == nullptr || active->canvas == nullptr ||
        !clipboard_->Objects(data)) {
        return;
    }
    std::vector<SchematicObject> objects;
    std::vector<ClipboardField> fields;
    std::u16string reason;
    if (!DecodeClipboard(data.data(), data.size(), objects, fields, reason)) {
        ShowError(u"The clipboard's contents cannot be pasted: " + reason + u".", u"Paste");
        return;
    }
    std::u16string message;
    if (!CanvasBeginPaste(*active, objects, fields, message) && !message.empty()) {
        ShowNotice(message, u"Paste", MessageIcon::Information);
    }
}

// ---- the Window menu's list ----------------------------------------------------------------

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

// ---- project commands -------------------------------------------------------------------------

bool Frame::QuerySaveChanges() {
    if (!state_->projectOpen || !state_->modified) {
        return true;
    }
    switch (dialogs_.ShowMessage({u"Save changes to the current project?", u"Kestrine",
                                  MessageIcon::Question, MessageButtons::YesNoCancel,
                                  MessageAnswer::Yes})) {
        case MessageAnswer::Cancel:
            return false;
        case MessageAnswer::No:
            return true;
        default:
            return SaveProjectCommand(false);
    }
}

void Frame::CloseProject() {
    // The findings belong to the project that goes: the list forgets them and says so.
    if (designCheck_.HasRun()) {
        designCheck_.Clear();
        if (DesignCheckWindow* list = window_.DesignCheckList()) {
            list->ShowListing(
                {u"The project was closed. Run the check again on the next one.", {}});
        }
    }
    simulation_->ProjectClosing();
    CleanRecovery();
    CloseAllPageWindows();
    std::memset(&state_->project, 0, sizeof state_->project);
    state_->modified = false;
    state_->projectOpen = false;
    SetPath(*state_, u"");
    RefreshFrameUi();
}

void Frame::NewProjectCommand() {
    if (!QuerySaveChanges()) {
        return;
    }
    if (!ProjectCreateNew(*work_)) {
        ShowError(u"Cannot create a new project identifier.", u"Kestrine");
        return;
    }
    CloseProject();
    std::memcpy(&state_->project, work_, sizeof *work_);
    state_->modified = true;
    state_->projectOpen = true;
    OpenPageWindow(0);
    RefreshFrameUi();
}

void Frame::OpenProjectCommand() {
    FileChoice choice = dialogs_.ChooseFileToOpen();
    if (choice.status != FileChoice::Chosen) {
        if (choice.status == FileChoice::Failed) {
            ShowError(u"The Open dialog could not be opened.", u"Kestrine");
        }
        return;
    }
    OpenProjectFile(choice.path, true);
}

void Frame::Start(std::u16string_view file) {
    NewProjectCommand();
    // Work left by an editor that ended abnormally is offered before a file given to the
    // program is opened, since the copy may be that very file's unsaved state.
    std::u16string restored;
    const bool recovered = OfferRecovery(restored);
    if (!file.empty()) {
        std::u16string full;
        size_t nameStart = 0;
        const std::u16string_view path =
            platform::FullPath(file, full, nameStart) ? std::u16string_view(full) : file;
        std::u16string restoredFull;
        const bool same = recovered && !restored.empty() &&
                          platform::FullPath(restored, restoredFull, nameStart) &&
                          restoredFull == path;
        // The untitled project of the start holds nothing of the user's yet: no question. The
        // restored work is unsaved, so another file is not opened over it (a save question at
        // once, whose No would throw it away); the status line says so.
        if (!recovered) {
            OpenProjectFile(path, false, path);
        } else if (!same) {
            SetStatusNote(Bounded(ShownName(std::u16string(path)) +
                                      u" was not opened: the restored work is open in its place",
                                  kMessageUnits));
            RefreshFrameUi();
        }
    }
    ShowPaletteWindow(true);
}

// ---- recovery copies ------------------------------------------------------------------------

void Frame::UseRecovery(recovery::Store* store, int intervalSeconds) {
    recoveryStore_ = store;
    recoveryInterval_ = intervalSeconds;
}

bool Frame::RecoveryTick(double now) {
    const FrameState& s = *state_;
    if (recoveryStore_ == nullptr ||
        !recovery::Due(recoverySchedule_, now, recoveryInterval_, s.projectOpen, s.modified)) {
        return false;
    }
    if (!recoveryStore_->Write(s.project, PathOf(s), int64_t(std::time(nullptr)), recoveryError_)) {
        // Tried again an interval later; the user's work is untouched either way, but a crash
        // now would lose it: the user is told once, and the status line keeps it in view.
        recovery::CopyFailed(recoverySchedule_, now, recoveryInterval_);
        RefreshFrameUi();
        if (!recoveryFailureTold_) {
            recoveryFailureTold_ = true;  // first, as the message may run the event loop
            ShowError(
                u"Unsaved work is not being protected: a recovery copy could not be "
                u"written, so a crash would lose the changes made since the last save. "
                u"Save the project to keep them.\n\n" +
                    Bounded(recoveryError_, kMessageUnits),
                u"Kestrine");
        }
        return false;
    }
    const bool hadFailed = !recoveryError_.empty();
    recoveryError_.clear();
    recovery::CopyWritten(recoverySchedule_);
    if (hadFailed) {
        RefreshFrameUi();
    }
    return true;
}

void Frame::CleanRecovery() {
    recovery::Clean(recoverySchedule_);
    recovered_ = false;
    recoveryError_.clear();  // nothing unsaved is left to protect
    if (recoveryStore_ != nullptr) {
        recoveryStore_->DeleteOwn();
    }
}

bool Frame::OfferRecovery(std::u16string& path) {
    if (recoveryStore_ == nullptr) {
        return false;
    }
    std::vector<recovery::RefusedCopy> refused;
    const std::vector<recovery::LeftCopy> left = recoveryStore_->FindLeft(refused);
    for (const recovery::RefusedCopy& copy : refused) {
        ShowError(recovery::RefusedText(copy), u"Kestrine");
    }
    if (left.empty()) {
        return false;
    }
    const std::u16string text = recovery::QuestionText(left);
    switch (dialogs_.ShowMessage({text, u"Kestrine", MessageIcon::Question,
                                  MessageButtons::RestoreDiscardNotNow, MessageAnswer::Restore})) {
        case MessageAnswer::Restore:
            if (!RestoreCopy(left.front())) {
                return false;
            }
            path = left.front().record.file;
            return true;
        case MessageAnswer::Discard:
            // Only the work the question names: the others are offered again at the next start,
            // as it says.
            recoveryStore_->Discard(left.front());
            return false;
        default:  // Not Now: kept for the next start
            return false;
    }
}

bool Frame::RestoreCopy(const recovery::LeftCopy& copy) {
    std::u16string wide;
    char16_t message[kMessageUnits];
    if (!platform::Utf8ToUtf16(copy.copyPath, wide) ||
        !ReadProjectFile(wide.c_str(), *work_, message, kMessageUnits)) {
        ShowError(NamedFileMessage(wide, message), u"Open Project");
        return false;  // the copy stays where it is, for the next start
    }
    CloseProject();
    std::memcpy(&state_->project, work_, sizeof *work_);
    state_->projectOpen = true;
    state_->modified = true;
    SetPath(*state_, Bounded(copy.record.file, kPathUnits));
    recovered_ = true;
    for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
        OpenPageWindow(i);
    }
    // The old copy goes once this editor holds the work in a copy of its own (or keeps none).
    recovery::NoteChange(recoverySchedule_);
    std::u16string error;
    if (recoveryInterval_ <= 0 || recoveryStore_->Write(state_->project, PathOf(*state_),
                                                        int64_t(std::time(nullptr)), error)) {
        recovery::CopyWritten(recoverySchedule_);
        recoveryStore_->Discard(copy);
    }
    RefreshFrameUi();
    return true;
}

void Frame::OpenProjectFile(std::u16string_view file, bool ask, std::u16string_view shownName) {
    const std::u16string path(file);
    char16_t message[kMessageUnits];
    // Read once to refuse a bad file before asking anything, and again after the question: the
    // answer Yes may just have rewritten that very file.
    for (int pass = 0; pass < (ask ? 2 : 1); ++pass) {
        if (!ReadProjectFile(path.c_str(), *work_, message, kMessageUnits)) {
            if (shownName.empty()) {
                ShowError(message, u"Open Project");
            } else {
                ShowError(NamedFileMessage(shownName, message), u"Open Project");
            }
            return;
        }
        if (pass == 0 && ask && !QuerySaveChanges()) {
            return;
        }
    }
    CloseProject();
    std::memcpy(&state_->project, work_, sizeof *work_);
    state_->projectOpen = true;
    SetPath(*state_, Bounded(path, kPathUnits));
    for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
        OpenPageWindow(i);
    }
    RefreshFrameUi();
}

bool Frame::SaveProjectCommand(bool saveAs) {
    if (!state_->projectOpen) {
        return false;
    }
    std::u16string path(PathOf(*state_));
    if (saveAs || path.empty()) {
        FileChoice choice = dialogs_.ChooseFileToSave(path);
        if (choice.status != FileChoice::Chosen) {
            if (choice.status == FileChoice::Failed) {
                ShowError(u"The Save dialog could not be opened.", u"Kestrine");
            }
            return false;
        }
        path = Bounded(choice.path, kPathUnits);
    }
    char16_t message[kMessageUnits];
    if (!SaveProjectAtomically(path.c_str(), state_->project, message, kMessageUnits)) {
        ShowError(message, u"Save Project");
        return false;
    }
    SetPath(*state_, path);
    state_->modified = false;
    CleanRecovery();
    RefreshFrameUi();
    return true;
}

void Frame::ProjectChanged() {
    Changed(ProjectChange::Objects);
}

void Frame::Changed(ProjectChange change) {
    statusNote_.clear();
    state_->modified = true;
    recovery::NoteChange(recoverySchedule_);
    for (ProjectListener* listener : listeners_) {
        listener->ProjectChanged(change);
    }
    RefreshFrameUi();
}

// ---- page windows -----------------------------------------------------------------------------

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
    if (w != nullptr && !CanvasAttach(*w, this, &state_->project, page.id)) {
        window_.DestroyPageWindow(w);
        w = nullptr;
    }
    if (w != nullptr) {
        // Every history of the project is asked before a deleted component's fields go.
        HistoryJoin(w->canvas->history, simulation_->SpareHistory());
    }
    if (w == nullptr) {
        ShowError(
            u"The page is in the project, but its window could not be opened. Use Open Page "
            u"to try again.",
            u"Kestrine");
    }
    RefreshFrameUi();
    return w;
}

void Frame::CloseAllPageWindows() {
    for (PageWindow* w : window_.PageWindows()) {
        window_.DestroyPageWindow(w);
    }
}

void Frame::NewPageCommand() {
    if (!state_->projectOpen) {
        NewProjectCommand();
        return;
    }
    if (!ProjectAddPage(state_->project)) {
        ShowNotice(u"This project has reached the limit of 128 pages.", u"Kestrine",
                   MessageIcon::Information);
        return;
    }
    Changed(ProjectChange::PageAdded);
    OpenPageWindow(state_->project.pageCount - 1);
    RefreshFrameUi();
}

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
        std::snprintf(number, sizeof number, "%u: ", page.id);
        lines.push_back(Bounded(Ascii(number) + PageName(page), 160));
    }
    const int chosen = dialogs_.RunOpenPage(lines);
    if (chosen >= 0) {
        OpenPageWindow(static_cast<uint32_t>(chosen));
    }
}

void Frame::PagePropertiesCommand() {
    PageWindow* active = window_.ActivePageWindow();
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
    if (dialogs_.RunPageProperties(name)) {
        if (name != PageName(*entry) && ProjectRenamePage(state_->project, pageId, name)) {
            Changed(ProjectChange::PageRenamed);
        }
        window_.SetPageWindowTitle(active, PageName(*entry));
    }
    RefreshFrameUi();
}

// ---- the design check -------------------------------------------------------------------------

void Frame::RunDesignCheckCommand() {
    if (!state_->projectOpen) {
        ShowNotice(u"There is no project to check. Open or create a project first.",
                   kDesignCheckCaption, MessageIcon::Information);
        return;
    }
    const DesignCheckListing& listing = designCheck_.Run(state_->project);
    if (DesignCheckWindow* list = window_.DesignCheckList()) {
        list->ShowListing(listing);
    }
    for (PageWindow* w : window_.PageWindows()) {
        w->Invalidate();
    }
}

void Frame::ShowDesignCheckFinding(size_t index) {
    const Finding* finding = designCheck_.At(index);
    if (finding == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
        if (state_->project.pages[i].id == finding->pageId) {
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
    for (PageWindow* w : window_.PageWindows()) {
        w->Invalidate();
    }
}

// ---- title, status and menus -----------------------------------------------------------------

void Frame::RefreshFrameUi() {
    const FrameState& s = *state_;
    PageWindow* active = window_.ActivePageWindow();
    std::u16string pageLabel = u"No active page";
    if (active != nullptr) {
        for (uint32_t i = 0; i < s.project.pageCount; ++i) {
            if (s.project.pages[i].id == active->pageId) {
                pageLabel = Bounded(PageName(s.project.pages[i]), 128);
            }
        }
    }
    std::u16string projectLabel = !s.projectOpen      ? u"No project"
                                  : PathOf(s).empty() ? u"Untitled project"
                                                      : std::u16string(PathOf(s));
    window_.SetTitle(Bounded(projectLabel + (recovered_ ? u" (recovered)" : u"") +
                                 (s.modified ? u" *" : u"") +
                                 u" - Kestrine - (kestrine is in the development stage)",
                             420));

    const std::u16string canvasPart = Bounded(FormatCanvasStatus(active), 460);
    char count[16];
    std::snprintf(count, sizeof count, "%u", s.projectOpen ? s.project.pageCount : 0u);
    const char16_t* projectState = !s.projectOpen ? u"No project"
                                   : s.modified   ? u"Modified"
                                                  : u"Saved";
    const std::u16string& running = simulation_->StatusText();
    const std::u16string unprotected =
        recoveryError_.empty()
            ? u""
            : Bounded(u"Unsaved work is not protected: " + recoveryError_, 300) + u" | ";
    const std::u16string note = unprotected + (running.empty() ? u"" : running + u" | ") +
                                (statusNote_.empty() ? u"" : statusNote_ + u" | ");
    window_.SetStatusText(Bounded(note + pageLabel + u" | " + Ascii(count) + u" pages | " +
                                      projectState + u" | " + canvasPart + u" | Parts database " +
                                      (s.partsDbConnected ? u"connected" : u"unavailable"),
                                  900));

    for (uint32_t id : {cmd::kSave, cmd::kSaveAs, cmd::kCloseProject, cmd::kCreateNetlistText,
                        cmd::kCreateNetlistDatabase, cmd::kBillOfMaterials, cmd::kSimulationSetup,
                        cmd::kComponentModels, cmd::kOperatingPoint, cmd::kAcSweep, cmd::kTransient,
                        cmd::kRunSimulation}) {
        window_.SetMenuEnabled(id, s.projectOpen);
    }
    UpdateCanvasMenuState(active, window_,
                          clipboard_ != nullptr && active != nullptr && clipboard_->HoldsObjects());
    SyncPaletteWithPage(active);
    window_.SetMenuChecked(cmd::kPartsPalette, window_.PaletteVisible());
    // The status bar cannot be hidden: its item keeps the check mark it starts with.
    window_.SetMenuChecked(cmd::kShowStatusBar, true);
}

std::u16string Frame::PdfName() const {
    return PdfFileSuggestion(PathOf(*state_));
}

std::vector<std::string> Frame::ProtectedFiles() const {
    std::vector<std::string> files;
    std::string path;
    if (state_->projectOpen && platform::Utf16ToUtf8(PathOf(*state_), path) && !path.empty()) {
        files.push_back(path);
    }
    if (state_->partsDbConnected && !partsHome_.empty()) {
        const std::vector<std::string> database = PartsDatabaseFiles(partsHome_);
        files.insert(files.end(), database.begin(), database.end());
    }
    return files;
}

void Frame::PartsDialogCommand(uint32_t id) {
    PartsDb* db = state_->partsDbConnected ? &state_->partsDb : nullptr;
    if (!PartsDbAvailable(db)) {
        // The status line has room for the word only; the reason is said where it matters.
        ShowError(partsUnavailableReason_.empty()
                      ? std::u16string(kPartsNotAvailable)
                      : kPartsNotAvailable + (u"\n\n" + partsUnavailableReason_),
                  u"Kestrine Parts");
        return;
    }
    PartRow placed;
    int closed = 0;
    switch (id) {
        case cmd::kFindPart:
            closed = dialogs_.RunFindPart(*db, &placed);
            break;
        case cmd::kListParts:
            closed = dialogs_.RunPartsList(*db, &placed);
            break;
        default:
            dialogs_.RunPartLibrary(*db);
            return;
    }
    if (closed == kPartsDialogPlaced) {
        PlacePartRow(placed);
    }
}

void Frame::PlacePartRow(const PartRow& row) {
    PageWindow* active = window_.ActivePageWindow();
    if (active == nullptr || active->canvas == nullptr) {
        ShowError(kPlacePartNoPage, kPartsCaption);
        return;
    }
    PartPlacement placement;
    std::u16string refusal;
    if (!PreparePartPlacement(PartsDatabase(), row, placement, refusal)) {
        ShowError(refusal, kPartsCaption);
        return;
    }
    if (!CanvasBeginPartPlacement(*active, placement.templateObject, placement.link)) {
        ShowError(kPalettePickRefusal, u"Kestrine");
        return;
    }
    active->SetFocus();
}

// ---- the parts palette ------------------------------------------------------------------------

bool Frame::ActivatePaletteItem(int index) {
    return index >= 0 && index < kPaletteItemCount && window_.PaletteListEnabled() &&
           HandlePalettePick(index);
}

bool Frame::HandlePalettePick(int index) {
    PageWindow* active = window_.ActivePageWindow();
    if (index < 0 || index >= kPaletteItemCount || active == nullptr) {
        return false;
    }
    static constexpr uint32_t kTools[] = {cmd::kWireTool, cmd::kBusTool, cmd::kJunctionTool};
    if (index < 3) {
        return CanvasOnCommand(active, kTools[index]);
    }
    SchematicObject templateObject;
    PaletteTemplate(index, templateObject);
    if (!CanvasBeginPlacement(*active, templateObject)) {
        ShowError(kPalettePickRefusal, u"Kestrine");
        return false;
    }
    return true;
}

void Frame::FocusActivePage() {
    if (PageWindow* active = window_.ActivePageWindow()) {
        active->SetFocus();
    }
}

void Frame::SyncPaletteWithPage(PageWindow* active) {
    const bool enabled = active != nullptr;
    if (window_.PaletteListEnabled() != enabled) {
        window_.SetPaletteList(enabled, enabled ? kPaletteHintEnabled : kPaletteHintDisabled);
    }
    const int target = CanvasPaletteIndex(active);
    if (window_.PaletteSelection() != target) {
        window_.SetPaletteSelection(target);
    }
}

std::u16string FormatCanvasStatus(const PageWindow* window) {
    CanvasStatus v;
    if (!CanvasQuery(window, v)) {
        return {};
    }
    const char16_t* tool = u"Select";
    switch (v.tool) {
        case cmd::kWireTool:
            tool = u"Wire";
            break;
        case cmd::kBusTool:
            tool = u"Bus";
            break;
        case cmd::kPanTool:
            tool = u"Pan";
            break;
        case cmd::kJunctionTool:
            tool = u"Junction";
            break;
        default:
            if (v.gestureName != nullptr) {
                tool = v.gestureName;
            } else if (v.placing) {
                tool = v.placingComponent ? u"Place component (R rotates, Esc ends)"
                                          : u"Place label (Esc ends)";
            }
    }
    char rest[96];
    std::snprintf(rest, sizeof rest, " | Grid (%d, %d) | %.0f%% | %u selected", v.cursorX,
                  v.cursorY, v.scale * 0.0625 * 100, v.selectionCount);
    std::u16string text = Bounded(tool + Ascii(rest), 180);
    if (!v.selectedPart.empty()) {
        text += u" | Part: " + Bounded(v.selectedPart, 260);
    }
    return text;
}

void UpdateCanvasMenuState(const PageWindow* window, FrameWindow& frame,
                           bool clipboardHoldsObjects) {
    CanvasStatus v{};
    const bool canvas = CanvasQuery(window, v);
    frame.SetMenuEnabled(cmd::kPrintPage, canvas);
    frame.SetMenuEnabled(cmd::kPrintPdf, canvas);
    frame.SetMenuEnabled(cmd::kUndo, canvas && v.canUndo);
    frame.SetMenuEnabled(cmd::kRedo, canvas && v.canRedo);
    frame.SetMenuEnabled(cmd::kDelete, canvas && v.selectionCount != 0);
    frame.SetMenuEnabled(cmd::kEditSelected, canvas && v.selectionCount == 1);
    frame.SetMenuEnabled(
        cmd::kRotate, canvas && (v.placing || v.gestureName != nullptr || v.selectionCount != 0));
    frame.SetMenuEnabled(cmd::kCut, canvas && v.selectionCount != 0);
    frame.SetMenuEnabled(cmd::kCopy, canvas && v.selectionCount != 0);
    frame.SetMenuEnabled(cmd::kPaste, canvas && clipboardHoldsObjects);
    frame.SetMenuEnabled(cmd::kSelectAll, canvas);
    frame.SetMenuChecked(cmd::kShowGrid, canvas && v.gridVisible);
    for (uint32_t tool : {cmd::kSelectTool, cmd::kWireTool, cmd::kBusTool, cmd::kPanTool,
                          cmd::kJunctionTool, cmd::kPlaceComponent, cmd::kPlaceLabel}) {
        frame.SetMenuChecked(tool, canvas && v.tool == tool);
    }
}

}  // namespace kes
