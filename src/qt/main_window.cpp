#include "qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>

#include "app/commands.h"
#include "app/palette.h"
#include "qt/app_icon.h"
#include "qt/design_check_window.h"
#include "qt/page_widget.h"
#include "qt/palette_window.h"
#include "qt/qt_clipboard.h"
#include "qt/simulation_run.h"
#include "qt/text.h"

namespace kes {
namespace {

PageWidget* PageOf(QMdiSubWindow* sub) {
    return sub ? qobject_cast<PageWidget*>(sub->widget()) : nullptr;
}

QMdiSubWindow* SubOf(QMdiArea* mdi, const PageWindow* window) {
    for (QMdiSubWindow* sub : mdi->subWindowList()) {
        if (PageOf(sub) == window) {
            return sub;
        }
    }
    return nullptr;
}

QRect ToQRect(const WindowRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs) : dialogs_(dialogs) {
    setObjectName(QStringLiteral("KestrineMainWindow"));
    setWindowIcon(AppIcon());
    SetTitle(kInitialTitle);
    resize(1280, 800);

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("2000"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);

    status_ = new QLabel(QStringLiteral("Ready"));
    status_->setObjectName(QStringLiteral("2001"));
    statusBar()->addWidget(status_, 1);
    statusBar()->setSizeGripEnabled(true);

    frame_ = std::make_unique<Frame>(*this, dialogs_);
    status_->setText(ToQString(frame_->ConnectPartsDatabase()));

    // The palette is made hidden with the main window; it is placed beside it once the main
    // window is on screen (PlacePaletteOnce).
    palette_ = new PaletteWindow(
        *frame_, [this] { QueueRefresh(); }, this);

    // Paste follows the clipboard, whichever program changed it.
    clipboard_ = new QtClipboard([this] { QueueRefresh(); }, this);
    frame_->SetClipboard(clipboard_);
    simulation_ = new SimulationRun(*this, *frame_, dialogs_);

    BuildMenus();
    BuildKeys();
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { QueueRefresh(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindow::CommitSession);
}

MainWindow::~MainWindow() {
    delete palette_;  // the palette and the check's list go first, then the page windows
    palette_ = nullptr;
    delete designCheck_;
    designCheck_ = nullptr;
    // Page windows go before the frame whose project their canvases point into.
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        delete sub;
    }
    frame_->SetClipboard(nullptr);
    frame_->OnDestroy();
}

QAction* MainWindow::action(uint32_t id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::BuildMenus() {
    const std::function<void(QMenu*, std::span<const MenuItem>)> fill =
        [&](QMenu* menu, std::span<const MenuItem> items) {
            for (const MenuItem& item : items) {
                if (!item.submenu.empty()) {
                    fill(menu->addMenu(ToQString(item.label)), item.submenu);
                } else {
                    QString text = ToQString(item.label);
                    if (item.shortcut != nullptr) {
                        text += QLatin1Char('\t') + ToQString(item.shortcut);  // shown, not bound
                    }
                    QAction* a = menu->addAction(text);
                    a->setObjectName(QString::number(item.id));
                    a->setEnabled(!item.greyed);
                    a->setCheckable(item.checkable);
                    a->setChecked(item.checked);
                    const uint32_t id = item.id;
                    connect(a, &QAction::triggered, this, [this, id] { Command(id); });
                    actions_[id] = a;
                }
                if (item.separatorAfter) {
                    menu->addSeparator();
                }
            }
        };
    const auto popups = MenuBar();
    for (size_t i = 0; i < popups.size(); ++i) {
        QMenu* menu = menuBar()->addMenu(ToQString(popups[i].label));
        fill(menu, popups[i].items);
        if (int(i) == kWindowMenuIndex) {
            windowMenu_ = menu;
            connect(menu, &QMenu::aboutToShow, this, &MainWindow::FillWindowList);
        }
    }
}

void MainWindow::BuildKeys() {
    // The application-wide keys.
    for (const Accelerator& a : Accelerators()) {
        const Qt::KeyboardModifiers modifiers =
            a.shift ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier;
        auto* shortcut =
            new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(a.key))), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        const uint32_t id = a.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { Command(id); });
    }
    // The page windows' own keys: Ctrl+F4 closes the active one, Ctrl+F6 moves to the next and
    // Ctrl+Shift+F6 back to the previous one.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(close, &QShortcut::activated, mdi_, &QMdiArea::closeActiveSubWindow);
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), this);
    connect(next, &QShortcut::activated, mdi_, &QMdiArea::activateNextSubWindow);
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), this);
    connect(previous, &QShortcut::activated, mdi_, &QMdiArea::activatePreviousSubWindow);
}

void MainWindow::FillWindowList() {
    // The items of the table, then the lines the frame lists for the open page windows.
    const auto fixed = MenuBar()[kWindowMenuIndex].items.size();
    const auto all = windowMenu_->actions();
    for (qsizetype i = qsizetype(fixed); i < all.size(); ++i) {
        windowMenu_->removeAction(all[i]);
        delete all[i];
    }
    const std::vector<WindowListEntry> entries = frame_->WindowList();
    if (entries.empty()) {
        return;
    }
    windowMenu_->addSeparator();
    for (const WindowListEntry& entry : entries) {
        QAction* a = windowMenu_->addAction(ToQString(entry.label));
        a->setObjectName(QString::number(entry.id));
        a->setCheckable(entry.checked);
        a->setChecked(entry.checked);
        const uint32_t id = entry.id;
        connect(a, &QAction::triggered, this, [this, id] { Command(id); });
    }
}

void MainWindow::QueueRefresh() {
    // Like a posted message: the refresh runs once the current event has been handled.
    if (refreshQueued_) {
        return;
    }
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            frame_->OnPageWindowsChanged();
        },
        Qt::QueuedConnection);
}

void MainWindow::CommitSession(QSessionManager& manager) {
    if (closing_) {
        return;
    }
    const bool mayAsk = manager.allowsInteraction();
    const bool ok = QueryEndSession(mayAsk);
    if (mayAsk) {
        manager.release();
    }
    if (!ok) {
        manager.cancel();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        // The window system's own close requests (the close box) are spontaneous; a close that
        // the application itself did not ask for comes from the session ending.
        if (event->spontaneous()) {
            frame_->OnCloseRequest();
        } else {
            frame_->OnEndSession();
        }
    }
    if (closing_) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool MainWindow::event(QEvent* event) {
    // A maximised page window writes its name into the main window's title; the title is the
    // frame's alone.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != title_) {
        setWindowTitle(title_);
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window exists now; its first exposure tells that the window system has placed it.
    if (QWindow* window = windowHandle(); window != nullptr && !exposeWatched_) {
        exposeWatched_ = true;
        window->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        PlacePaletteOnce();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::PlacePaletteOnce() {
    const PalettePlacement::Step step = palettePlacement_.OwnerOnScreen();
    if (palette_ == nullptr || !step.place) {
        return;
    }
    // The main window's frame as the window manager made it, on the screen it went to.
    const QRect work = screen()->availableGeometry();
    const QRect owner = frameGeometry();
    const QRect own = palette_->frameGeometry();
    const WindowRect at =
        PalettePosition({owner.x(), owner.y(), owner.width(), owner.height()}, own.width(),
                        own.height(), {work.x(), work.y(), work.width(), work.height()});
    palette_->move(at.x, at.y);
    if (step.show) {
        palette_->setVisible(true);  // shown without taking the activation
        QueueRefresh();
    }
}

bool MainWindow::PaletteVisible() {
    return palette_ != nullptr && palettePlacement_.Visible(palette_->isVisible());
}

void MainWindow::ShowPalette(bool show) {
    if (palette_ == nullptr) {
        return;
    }
    if (palettePlacement_.Request(show)) {
        palette_->setVisible(show);  // shown without taking the activation
    }
    QueueRefresh();
}

bool MainWindow::PaletteListEnabled() {
    return palette_ != nullptr && palette_->ListEnabled();
}

void MainWindow::SetPaletteList(bool enabled, std::u16string_view hint) {
    if (palette_ != nullptr) {
        palette_->SetList(enabled, hint);
    }
}

int MainWindow::PaletteSelection() {
    return palette_ != nullptr ? palette_->Selection() : -1;
}

void MainWindow::SetPaletteSelection(int index) {
    if (palette_ != nullptr) {
        palette_->SetSelection(index);
    }
}

DesignCheckWindow* MainWindow::DesignCheckList() {
    if (designCheck_ == nullptr) {
        designCheck_ = new DesignCheckListWindow(*frame_, this);
    }
    return designCheck_;
}

SimulationWindows* MainWindow::Simulation() {
    return simulation_;
}

void MainWindow::DestroyMainWindow() {
    closing_ = true;
    // The program ends with the main window. Qt ends it by closing every window still shown, and
    // the palette refuses a close (its close box only hides it), which stops that round before
    // the Design Check list and keeps the program running behind the list: both go first.
    if (palette_ != nullptr) {
        palette_->hide();
    }
    if (designCheck_ != nullptr) {
        designCheck_->hide();
    }
    close();  // inside a close event already, this does nothing and the event is accepted
}

int MainWindow::CascadeStep() const {
    return style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) +
           style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
}

PageWindow* MainWindow::CreatePageWindow(uint32_t pageId, std::u16string_view title) {
    auto* page = new PageWidget(pageId, dialogs_, [this] { return frame_->PdfName(); });
    const int place = int(mdi_->subWindowList().size());
    QMdiSubWindow* sub = mdi_->addSubWindow(page);
    if (sub == nullptr) {
        delete page;
        return nullptr;
    }
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(ToQString(title));
    sub->setWindowIcon(AppIcon());
    // The system menu's close entry carries Ctrl+W, which the editor does not have; Ctrl+F4
    // closes a page window instead.
    if (QMenu* menu = sub->systemMenu()) {
        for (QAction* a : menu->actions()) {
            a->setShortcuts({});
        }
    }
    const QSize area = mdi_->viewport()->size();
    sub->setGeometry(ToQRect(CascadeRect(place, area.width(), area.height(), CascadeStep())));
    connect(sub, &QObject::destroyed, this, [this] { QueueRefresh(); });
    sub->show();
    mdi_->setActiveSubWindow(sub);
    return page;
}

void MainWindow::DestroyPageWindow(PageWindow* window) {
    delete SubOf(mdi_, window);
}

void MainWindow::ActivatePageWindow(PageWindow* window) {
    if (QMdiSubWindow* sub = SubOf(mdi_, window)) {
        mdi_->setActiveSubWindow(sub);
    }
}

PageWindow* MainWindow::ActivePageWindow() {
    // The current window stays the active page while the application itself is inactive.
    return PageOf(mdi_->currentSubWindow());
}

std::vector<PageWindow*> MainWindow::PageWindows() {
    std::vector<PageWindow*> windows;
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        if (PageWidget* page = PageOf(sub)) {
            windows.push_back(page);
        }
    }
    return windows;
}

void MainWindow::SetPageWindowTitle(PageWindow* window, std::u16string_view title) {
    if (QMdiSubWindow* sub = SubOf(mdi_, window)) {
        sub->setWindowTitle(ToQString(title));
    }
}

void MainWindow::ArrangePageWindows(Arrangement arrangement) {
    const QList<QMdiSubWindow*> subs = mdi_->subWindowList(
        arrangement == Arrangement::Cascade ? QMdiArea::StackingOrder : QMdiArea::CreationOrder);
    QMdiSubWindow* active = mdi_->currentSubWindow();
    std::vector<ArrangedWindow> windows;
    for (QMdiSubWindow* sub : subs) {
        windows.push_back({sub->isMinimized(), sub == active});
    }
    const QSize area = mdi_->viewport()->size();
    for (const WindowPlace& place :
         ArrangeWindows(arrangement, windows, area.width(), area.height(), CascadeStep())) {
        QMdiSubWindow* sub = subs[qsizetype(place.window)];
        sub->showNormal();
        sub->setGeometry(ToQRect(place.rect));
        sub->raise();  // the cascade's last window, the active one, lies on top
    }
}

void MainWindow::SetTitle(std::u16string_view title) {
    title_ = ToQString(title);
    setWindowTitle(title_);
}

void MainWindow::SetStatusText(std::u16string_view text) {
    status_->setText(ToQString(text));
}

void MainWindow::SetMenuEnabled(uint32_t id, bool enabled) {
    if (QAction* a = action(id)) {
        a->setEnabled(enabled);
    }
}

void MainWindow::SetMenuChecked(uint32_t id, bool checked) {
    if (QAction* a = action(id)) {
        a->setChecked(checked);
    }
}

}  // namespace kes
