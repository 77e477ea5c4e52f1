// The editor frame's logic: the one open project, its commands and the change path, in files by
// job (see the class's groups). It reaches the window system only through the FrameWindow port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard_port.h"
#include "app/design_check.h"
#include "app/dialogs.h"
#include "app/project_change.h"
#include "app/simulation_command.h"
#include "app/window_layout.h"
#include "canvas/canvas_view.h"
#include "connectivity/circuit_snapshot.h"
#include "document/project.h"
#include "partsdb/partsdb.h"
#include "recovery/recovery.h"

namespace kes {

// What the frame needs of the window system besides its questions (those go through Dialogs).
class FrameWindow {
  public:
    virtual ~FrameWindow() = default;

    // A new page window for the page, made the active one; nullptr when it cannot be made.
    virtual PageWindow* CreatePageWindow(uint32_t pageId, std::u16string_view title) = 0;
    virtual void DestroyPageWindow(PageWindow* window) = 0;
    virtual void ActivatePageWindow(PageWindow* window) = 0;
    virtual PageWindow* ActivePageWindow() = 0;
    virtual std::vector<PageWindow*> PageWindows() = 0;  // in the order they were opened
    virtual void SetPageWindowTitle(PageWindow* window, std::u16string_view title) = 0;
    virtual void ArrangePageWindows(Arrangement arrangement) = 0;

    virtual void SetTitle(std::u16string_view title) = 0;
    virtual void SetStatusText(std::u16string_view text) = 0;
    virtual void SetMenuEnabled(uint32_t id, bool enabled) = 0;
    virtual void SetMenuChecked(uint32_t id, bool checked) = 0;

    // The parts palette. Showing never takes the activation from the main window; showing and
    // hiding queue a refresh of the frame, as the palette's own close box and Esc do.
    virtual bool PaletteVisible() = 0;
    virtual void ShowPalette(bool show) = 0;
    virtual bool PaletteListEnabled() = 0;
    virtual void SetPaletteList(bool enabled, std::u16string_view hint) = 0;
    virtual int PaletteSelection() = 0;               // -1 when nothing is selected
    virtual void SetPaletteSelection(int index) = 0;  // -1 clears

    // Ends the main window after the frame agreed to close.
    virtual void DestroyMainWindow() = 0;

    // The modeless Design Check window, made on first use; nullptr where there is none.
    virtual DesignCheckWindow* DesignCheckList() { return nullptr; }
    // The Simulation menu's windows and the way back to the frame's thread; nullptr where there
    // are none (a run then does not start).
    virtual SimulationWindows* Simulation() { return nullptr; }
};

inline constexpr size_t kPathUnits = 260;

struct FrameState {
    Project project;
    bool projectOpen;
    bool modified;
    char16_t projectPath[kPathUnits];
    bool partsDbConnected;
    PartsDb partsDb;
};

inline constexpr char16_t kInitialTitle[] = u"Kestrine - (kestrine is in the development stage)";
inline constexpr char16_t kPlaceholderText[] = u"This command is ready for implementation.";
inline constexpr char16_t kAboutText[] =
    u"Kestrine\nNative Linux schematic capture and PCB layout tool.\n\n"
    u"Draw multi-page schematics, keep them in project files, print them and browse parts.\n"
    u"Copyright the Kestrine developers.";

// The frame: the one open project and the commands on it. Each group of members below is
// defined in the file its comment names; frame.cpp routes the commands and carries every change
// of the project to the listeners.
class Frame final : public FrameNotifications {
  public:
    Frame(FrameWindow& window, Dialogs& dialogs);
    ~Frame() override;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    FrameState& state() { return *state_; }
    const FrameState& state() const { return *state_; }
    // The circuit of the open project as it is now: computed once after an edit and shared by
    // the netlist, the design check, the simulation and the waveform probe.
    std::shared_ptr<const CircuitSnapshot> CurrentCircuit() {
        return circuit_.Get(state_->project);
    }

    // ---- frame.cpp: command routing and the change path
    // Runs a command, then brings the title, status line and menu states up to date (a menu
    // item's check mark is the frame's to set, whatever the window system did on the click).
    void OnCommand(uint32_t id);
    // A page window was activated or destroyed (delivered after that event has been handled).
    void OnPageWindowsChanged() { RefreshFrameUi(); }
    // An edit of objects from a page window: told to every listener as any change is.
    void ProjectChanged() override;
    void ViewChanged() override { RefreshFrameUi(); }
    void ObjectClicked(uint32_t pageId, uint32_t objectId) override {
        simulation_->ObjectClicked(pageId, objectId);
    }
    // What a command achieved, at the head of the status line until the next command or edit.
    void SetStatusNote(std::u16string note) { statusNote_ = std::move(note); }

    // ---- project_commands.cpp: project life and the close path
    // Start-up's last steps: the first, untitled project with its page window, the question
    // about work left by editors that ended abnormally, the project file given to the program
    // (if any) opened as File > Open would unless restored work is open, then the palette.
    void Start(std::u16string_view file = {});
    // A close request (close box, File > Exit): true when the main window may go.
    bool OnCloseRequest();
    // The session is about to end: asks the save question (when the session manager lets the
    // program ask); true lets it end.
    bool OnQueryEndSession(bool mayAsk);
    // The session really ends: the main window goes without asking again, if the question was
    // answered (or could not be asked) for this session end; otherwise it is asked now.
    void OnEndSession();
    // The main window goes: the parts database is closed last.
    void OnDestroy();
    bool QuerySaveChanges();
    void CloseProject();
    void NewProjectCommand();
    void OpenProjectCommand();
    // Reads file strictly and makes it the open project; ask: the save question comes first.
    // A refusal shows the reader's message, after the file's name when shownName is given.
    void OpenProjectFile(std::u16string_view file, bool ask, std::u16string_view shownName = {});
    bool SaveProjectCommand(bool saveAs);

    // ---- recovery_commands.cpp: recovery copies of unsaved work
    // Recovery copies: store (null: none are kept) and the interval (0: off). The program keeps
    // store alive while the frame runs.
    void UseRecovery(recovery::Store* store, int intervalSeconds);
    // Asked now and then (now: monotonic seconds): writes a recovery copy when one is due. True
    // when a copy was written.
    bool RecoveryTick(double now);
    // Why the last recovery copy could not be written (empty after a good one, a save or a
    // close). The first failure of a run is told in a message; the status line shows it while
    // it lasts.
    const std::u16string& RecoveryError() const { return recoveryError_; }
    // The open project came from a recovery copy and was not saved since.
    bool Recovered() const { return recovered_; }

    // ---- page_commands.cpp: pages, their windows and the Window menu's list
    PageWindow* OpenPageWindow(uint32_t index);
    void CloseAllPageWindows();
    void NewPageCommand();
    void OpenPageCommand();
    void PagePropertiesCommand();
    // Moves the page at index from to index to in the page table (the Open Page list and the
    // order the pages open in); false when either index is beyond the table.
    bool MovePage(uint32_t from, uint32_t to);
    // The Window menu's list of page windows as it stands now.
    std::vector<WindowListEntry> WindowList();

    // ---- frame_status.cpp: the title, the status line and the menu states
    void RefreshFrameUi();
    // The file name offered when the active page is printed to PDF.
    std::u16string PdfName() const;

    // ---- clipboard_commands.cpp
    // The system clipboard for Cut, Copy and Paste; without one they do nothing.
    void SetClipboard(ClipboardPort* clipboard) { clipboard_ = clipboard; }

    // ---- palette_commands.cpp: the parts palette
    void ShowPaletteWindow(bool show) { window_.ShowPalette(show); }
    // A palette item was clicked, or chosen with Enter or Space (-1: none). True when the page
    // took the pick (a tool chosen or a placement armed): the keyboard then belongs to the page.
    bool ActivatePaletteItem(int index);
    bool HandlePalettePick(int index);
    // The keyboard goes back to the active page window, if there is one: a click in the palette
    // may leave the palette active after the pick gave the keys to the page.
    void FocusActivePage();
    void SyncPaletteWithPage(PageWindow* active);

    // ---- parts_commands.cpp: the parts database
    // Start-up: resolves the parts database home and opens it once; gives the status text, with
    // the reason when the database is unavailable.
    std::u16string ConnectPartsDatabase();
    std::vector<std::string> ProtectedFiles() const override;
    PartsDb* PartsDatabase() override {
        return state_->partsDbConnected && PartsDbAvailable(&state_->partsDb) ? &state_->partsDb
                                                                              : nullptr;
    }
    // Place in Find Part or the parts list: arms the placement of the row's part on the active
    // page, or says why it cannot.
    void PlacePartRow(const PartRow& row);

    // ---- design_check_command.cpp
    // Design > Run Design Check: the whole project checked, the list shown or brought up to
    // date, the markers on the pages renewed.
    void RunDesignCheckCommand();
    // A line of the Design Check list was double-clicked: its page's window opens (or comes to
    // the front) with the view on the spot and the objects concerned selected.
    void ShowDesignCheckFinding(size_t index);
    // The Design Check list was closed: its markers leave the pages.
    void DesignCheckClosed();
    const DesignCheck& designCheck() const { return designCheck_; }
    std::span<const PageMarker> PageMarkers(uint32_t pageId) const override {
        return designCheck_.Markers(pageId);
    }

    // ---- netlist_command.cpp and bom_command.cpp
    // Design > Create Netlist: Text Format (SPICE, PCB or JSON) or Database Format (SQLite).
    void CreateNetlistCommand(bool database);
    // Design > Bill of Materials: the parts of the open project written to a CSV (or JSON) file,
    // the warnings summed up in the status line.
    void BillOfMaterialsCommand();
    // Asks for a file to write beside the project with the filters; false, after saying why
    // where it is a failure, when there is none to write. path is the chosen name in UTF-8.
    bool ChooseOutputFile(std::u16string_view caption, std::span<const FileFilter> filters,
                          FilteredFileChoice& choice, std::string& path);

    // ---- simulation_command.cpp: the Simulation menu
    SimulationCommands& simulation() { return *simulation_; }
    std::span<const PageNote> PageNotes(uint32_t pageId) const override {
        return simulation_->Notes(pageId);
    }

  private:
    // frame.cpp
    void Dispatch(uint32_t id);
    // The one path of every change of the open project: marks it modified and tells the
    // listeners and the recovery schedule.
    void Changed(ProjectChange change);
    void ShowPlaceholder();
    void ShowError(std::u16string_view text, std::u16string_view caption);
    void ShowNotice(std::u16string_view text, std::u16string_view caption, MessageIcon icon);
    // recovery_commands.cpp
    // Start-up: offers the copies that ended editors left; true when one was restored (path:
    // the file it belongs to).
    bool OfferRecovery(std::u16string& path);
    bool RestoreCopy(const recovery::LeftCopy& copy);
    // A save, a close or the exit: the recovery copies are no longer needed.
    void CleanRecovery();
    // page_commands.cpp
    void WindowListCommand(uint32_t id);
    std::vector<std::u16string> WindowTitles(const std::vector<PageWindow*>& windows, int& active);
    // clipboard_commands.cpp: Cut, Copy and Paste on the active page.
    bool CopyCommand();
    void CutCommand();
    void PasteCommand();
    // parts_commands.cpp: runs a parts dialog on the database, or says it is not available.
    void PartsDialogCommand(uint32_t id);

    FrameWindow& window_;
    Dialogs& dialogs_;
    FrameState* state_;  // large; allocated whole
    Project* work_;      // the work record of New and Open
    ClipboardPort* clipboard_ = nullptr;
    bool sessionAnswered_ = false;
    std::string partsHome_;                  // the home of the connected parts database
    std::u16string partsUnavailableReason_;  // why it is not connected, for the parts dialogs
    // What the last command achieved, shown at the head of the status line until the next
    // command or edit (the nets and components of a netlist just written).
    std::u16string statusNote_;
    DesignCheck designCheck_;
    CircuitSnapshotCache circuit_;
    recovery::Store* recoveryStore_ = nullptr;
    int recoveryInterval_ = 0;
    recovery::Schedule recoverySchedule_;
    std::u16string recoveryError_;
    bool recoveryFailureTold_ = false;  // the message about a failed copy came once this run
    bool recovered_ = false;
    std::unique_ptr<SimulationCommands> simulation_;
    std::vector<ProjectListener*> listeners_;  // told of every change, in this order
};

// frame_status.cpp
// The canvas part of the status line for a page window (empty without one).
std::u16string FormatCanvasStatus(const PageWindow* window);
// The page-dependent menu states for a page window (or none); Paste also needs objects on the
// clipboard.
void UpdateCanvasMenuState(const PageWindow* window, FrameWindow& frame,
                           bool clipboardHoldsObjects = false);

}  // namespace kes
