// The main window: menu bar, page windows in an MDI area, the status line. It shows what the
// frame's logic decides and passes every command, close request and page-window event to it.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>

#include <map>
#include <memory>

#include "app/frame.h"
#include "app/palette.h"

class QAction;
class QMenu;
class QSessionManager;

namespace kes {

class DesignCheckListWindow;
class PageWidget;
class PaletteWindow;
class QtClipboard;
class SimulationRun;

class MainWindow : public QMainWindow, public FrameWindow {
    Q_OBJECT
  public:
    // dialogs answers every question the editor asks; it outlives the window.
    explicit MainWindow(Dialogs& dialogs);
    ~MainWindow() override;

    Frame& frame() { return *frame_; }
    QAction* action(uint32_t id) const;
    QMdiArea* mdiArea() const { return mdi_; }
    QLabel* statusLabel() const { return status_; }
    QMenu* windowMenu() const { return windowMenu_; }
    PaletteWindow* palette() const { return palette_; }
    DesignCheckListWindow* designCheckWindow() const { return designCheck_; }

    // FrameWindow
    PageWindow* CreatePageWindow(uint32_t pageId, std::u16string_view title) override;
    void DestroyPageWindow(PageWindow* window) override;
    void ActivatePageWindow(PageWindow* window) override;
    PageWindow* ActivePageWindow() override;
    std::vector<PageWindow*> PageWindows() override;
    void SetPageWindowTitle(PageWindow* window, std::u16string_view title) override;
    void ArrangePageWindows(Arrangement arrangement) override;
    void SetTitle(std::u16string_view title) override;
    void SetStatusText(std::u16string_view text) override;
    void SetMenuEnabled(uint32_t id, bool enabled) override;
    void SetMenuChecked(uint32_t id, bool checked) override;
    bool PaletteVisible() override;
    void ShowPalette(bool show) override;
    bool PaletteListEnabled() override;
    void SetPaletteList(bool enabled, std::u16string_view hint) override;
    int PaletteSelection() override;
    void SetPaletteSelection(int index) override;
    void DestroyMainWindow() override;
    DesignCheckWindow* DesignCheckList() override;
    SimulationWindows* Simulation() override;
    SimulationRun* simulationRun() const { return simulation_; }

    void Command(uint32_t id) { frame_->OnCommand(id); }
    // The session manager asks whether the session may end (mayAsk: whether questions are
    // allowed); true lets it end.
    bool QueryEndSession(bool mayAsk) { return frame_->OnQueryEndSession(mayAsk); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenus();
    void BuildKeys();
    void FillWindowList();
    void QueueRefresh();
    void CommitSession(QSessionManager& manager);
    int CascadeStep() const;
    void PlacePaletteOnce();

    Dialogs& dialogs_;
    std::unique_ptr<Frame> frame_;
    QMdiArea* mdi_;
    QLabel* status_;
    QMenu* windowMenu_ = nullptr;
    PaletteWindow* palette_ = nullptr;
    DesignCheckListWindow* designCheck_ = nullptr;  // made on the first check
    QtClipboard* clipboard_ = nullptr;
    SimulationRun* simulation_ = nullptr;
    PalettePlacement palettePlacement_;
    bool exposeWatched_ = false;
    std::map<uint32_t, QAction*> actions_;
    QString title_;         // the frame's title; nothing else may change the window's
    bool closing_ = false;  // the frame agreed to close: no second question
    bool refreshQueued_ = false;
};

}  // namespace kes
