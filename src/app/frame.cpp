// The frame's own job: it holds the open project, routes every command to the part of the
// editor that handles it, and is the one path by which a change of the project reaches the
// listeners. The commands themselves live beside it: project_commands.cpp (project life and the
// close path), recovery_commands.cpp, page_commands.cpp, frame_status.cpp (title, status line
// and menu states), clipboard_commands.cpp, palette_commands.cpp, parts_commands.cpp,
// design_check_command.cpp, netlist_command.cpp, bom_command.cpp and simulation_command.cpp.
#include "app/frame.h"

#include <cstdlib>
#include <new>

#include "app/commands.h"
#include "canvas/canvas_commands.h"

namespace kes {

// calloc gives zero-filled memory and runs no constructors, so every field of FrameState and work_
// starts as zero bytes.
Frame::Frame(FrameWindow& window, Dialogs& dialogs)
    : window_(window),
      dialogs_(dialogs),
      state_(static_cast<FrameState*>(std::calloc(1, sizeof(FrameState)))),
      work_(static_cast<Project*>(std::calloc(1, sizeof(Project)))) {
    // Both pointers are freed whatever failed, since free ignores nullptr; because the constructor
    // throws, the destructor never runs for this frame.
    if (state_ == nullptr || work_ == nullptr) {
        std::free(state_);
        std::free(work_);
        throw std::bad_alloc();
    }
    simulation_ = std::make_unique<SimulationCommands>(*this, window_, dialogs_);
    // The simulation commands are the first listener, so they are told of each change before any
    // listener added later.
    listeners_.push_back(simulation_.get());
}

Frame::~Frame() {
    simulation_.reset();  // a run's thread is waited for before the project goes
    if (state_->partsDbConnected) {
        PartsDb_Close(&state_->partsDb);
    }
    // These free calls match the calloc calls in the constructor; they come after the simulation
    // commands and the parts database are gone.
    std::free(state_);
    std::free(work_);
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
    // The note is cleared before the command runs, so a note the command sets survives to the
    // RefreshFrameUi that shows it.
    statusNote_.clear();
    Dispatch(id);
    RefreshFrameUi();
}

void Frame::Dispatch(uint32_t id) {
    // The active page's canvas sees the id first and the simulation commands second; whichever
    // claims it ends the routing, so the switch below gets only ids neither took.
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
            // Close Project closes only when the save question lets it; Cancel keeps the project
            // open.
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
            // The parts palette item toggles the palette, while the symbol palette item always
            // shows it.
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
            // Open Page does nothing while no project is open.
            if (state_->projectOpen) {
                OpenPageCommand();
            }
            return;
        case cmd::kRunDesignCheck:
            RunDesignCheckCommand();
            return;
        case cmd::kCreateNetlistText:
        case cmd::kCreateNetlistDatabase:
            // Both netlist ids share one command, and the flag picks the database format.
            CreateNetlistCommand(id == cmd::kCreateNetlistDatabase);
            return;
        case cmd::kBillOfMaterials:
            BillOfMaterialsCommand();
            return;
        default:
            break;
    }
    // Both ranges are inclusive and are tested only after the switch, so an id that the switch
    // handles never reaches them.
    if (id >= cmd::kFirstPlaceholder && id <= cmd::kLastPlaceholder) {
        ShowPlaceholder();
        return;
    }
    if (id >= cmd::kFirstWindowListId && id <= cmd::kMoreWindows) {
        WindowListCommand(id);
    }
    // Any other id is no command of the editor's.
}

void Frame::ProjectChanged() {
    // An edit from a page window counts as an Objects change.
    Changed(ProjectChange::Objects);
}

void Frame::Changed(ProjectChange change) {
    statusNote_.clear();
    // The project is marked modified and the recovery schedule notes the change before the
    // listeners are told in registration order; the refresh after them shows the new state in the
    // title and menus.
    state_->modified = true;
    recovery::NoteChange(recoverySchedule_);
    for (ProjectListener* listener : listeners_) {
        listener->ProjectChanged(change);
    }
    RefreshFrameUi();
}

}  // namespace kes
