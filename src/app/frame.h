// The editor frame's logic: the one open project, the project and page commands, command
// routing, the save question, the close path, and the title, status line and menu states. It
// reaches the window system only through the FrameWindow port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas_view.h"
#include "document/project.h"
#include "partsdb/partsdb.h"

namespace kes {

enum class MessageIcon { None, Information, Error, Question };
enum class MessageButtons { Ok, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };
enum class Arrangement { Cascade, TileHorizontally, TileVertically };

struct FileChoice {
    enum Status { Chosen, Cancelled, Failed } status;
    std::u16string path;
};

// Checks a page name typed into Page Properties: gives the message to show, or nullptr when the
// name is good. Trailing spaces are taken off text in place.
const char16_t* CheckPageName(std::u16string& text);

// What the frame needs of the window system.
class FrameWindow {
  public:
    virtual ~FrameWindow() = default;
    virtual MessageAnswer ShowMessage(std::u16string_view text, std::u16string_view caption,
                                      MessageIcon icon, MessageButtons buttons) = 0;
    virtual FileChoice ChooseFileToOpen() = 0;
    virtual FileChoice ChooseFileToSave(std::u16string_view initialPath) = 0;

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

    // The Open Page dialog: the line chosen, or -1 when cancelled.
    virtual int RunOpenPageDialog(const std::vector<std::u16string>& lines) = 0;
    // The Page Properties dialog: true when OK closed it with a name that CheckPageName passed
    // (name then holds it, trailing spaces removed).
    virtual bool RunPagePropertiesDialog(std::u16string& name) = 0;

    // Ends the main window after the frame agreed to close.
    virtual void DestroyMainWindow() = 0;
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

class Frame final : public FrameNotifications {
  public:
    explicit Frame(FrameWindow& window);
    ~Frame() override;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    FrameState& state() { return *state_; }
    const FrameState& state() const { return *state_; }

    // Start-up: resolves the parts database home and opens it once; gives the status text.
    std::u16string_view ConnectPartsDatabase();
    // Start-up's last step: the first, untitled project with its page window.
    void Start() { NewProjectCommand(); }

    void OnCommand(uint32_t id);
    // A close request (close box, File > Exit): true when the main window may go.
    bool OnCloseRequest();
    // The session ends: asks the save question once; true lets it end.
    bool OnQueryEndSession() { return QuerySaveChanges(); }
    // The main window goes: the parts database is closed last.
    void OnDestroy();
    // A page window was activated or destroyed (delivered after that event has been handled).
    void OnPageWindowsChanged() { RefreshFrameUi(); }

    bool QuerySaveChanges();
    void CloseProject();
    void NewProjectCommand();
    void OpenProjectCommand();
    bool SaveProjectCommand(bool saveAs);
    PageWindow* OpenPageWindow(uint32_t index);
    void CloseAllPageWindows();
    void NewPageCommand();
    void OpenPageCommand();
    void PagePropertiesCommand();
    void RefreshFrameUi();

    void ProjectChanged() override;
    void ViewChanged() override { RefreshFrameUi(); }

  private:
    void ShowPlaceholder();
    void ShowError(std::u16string_view text, std::u16string_view caption);

    FrameWindow& window_;
    FrameState* state_;  // large; allocated whole
    Project* work_;      // the work record of New and Open
};

// The canvas part of the status line for a page window (empty without one).
std::u16string FormatCanvasStatus(const PageWindow* window);
// The page-dependent menu states for a page window (or none).
void UpdateCanvasMenuState(const PageWindow* window, FrameWindow& frame);

}  // namespace kes
