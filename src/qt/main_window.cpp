#include "qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSessionManager>
#include <QShortcut>
#include <QStatusBar>

#include "app/commands.h"
#include "qt/app_icon.h"
#include "qt/dialogs.h"
#include "qt/page_widget.h"

namespace kes {
namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

const QString kProjectFilter = QStringLiteral("Kestrine project (*.kschm)");

PageWidget* PageOf(QMdiSubWindow* sub) {
    return sub ? qobject_cast<PageWidget*>(sub->widget()) : nullptr;
}

}  // namespace

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("KestrineMainWindow"));
    setWindowIcon(AppIcon());
    setWindowTitle(ToQString(kInitialTitle));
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

    frame_ = std::make_unique<Frame>(*this);
    status_->setText(ToQString(frame_->ConnectPartsDatabase()));

    BuildMenus();
    BuildAccelerators();
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { QueueRefresh(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindow::CommitSession);
}

MainWindow::~MainWindow() {
    // Page windows go before the frame whose project their canvases point into.
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        delete sub;
    }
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
                    a->setCheckable(item.checked);
                    a->setChecked(item.checked);
                    const uint32_t id = item.id;
                    connect(a, &QAction::triggered, this, [this, a, id] {
                        // The frame keeps check marks itself; a click must not flip them.
                        if (a->isCheckable())
                            a->setChecked(!a->isChecked());
                        Command(id);
                    });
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
    // Tool items carry check marks that the frame sets.
    for (uint32_t id :
         {cmd::kSelectTool, cmd::kWireTool, cmd::kBusTool, cmd::kJunctionTool, cmd::kPlaceComponent,
          cmd::kPlaceLabel, cmd::kPanTool, cmd::kPartsPalette}) {
        actions_[id]->setCheckable(true);
    }
}

void MainWindow::BuildAccelerators() {
    for (const Accelerator& a : Accelerators()) {
        const Qt::KeyboardModifiers modifiers =
            a.shift ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier;
        const QKeySequence keys(QKeyCombination(modifiers, Qt::Key(a.key)));
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        const uint32_t id = a.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { Command(id); });
    }
}

void MainWindow::FillWindowList() {
    // The items of the table, then one numbered line per open page window.
    const auto fixed = MenuBar()[kWindowMenuIndex].items.size();
    const auto all = windowMenu_->actions();
    for (qsizetype i = qsizetype(fixed); i < all.size(); ++i) {
        windowMenu_->removeAction(all[i]);
        delete all[i];
    }
    const auto subs = mdi_->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty()) {
        return;
    }
    windowMenu_->addSeparator();
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
        ++n;
        const QString prefix =
            n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n);
        QAction* a = windowMenu_->addAction(prefix + sub->windowTitle());
        a->setObjectName(QString::number(cmd::kFirstWindowListId + n - 1));
        a->setCheckable(true);
        a->setChecked(sub == mdi_->currentSubWindow());
        connect(a, &QAction::triggered, this, [this, sub] { mdi_->setActiveSubWindow(sub); });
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
    if (manager.allowsInteraction()) {
        const bool ok = frame_->OnQueryEndSession();
        manager.release();
        if (!ok) {
            manager.cancel();
            return;
        }
    }
    closing_ = true;  // the session ends: nothing is asked again
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        frame_->OnCloseRequest();  // calls DestroyMainWindow when the frame agrees
    }
    if (closing_) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::DestroyMainWindow() {
    closing_ = true;
    close();  // inside a close event already, this does nothing and the event is accepted
}

MessageAnswer MainWindow::ShowMessage(std::u16string_view text, std::u16string_view caption,
                                      MessageIcon icon, MessageButtons buttons) {
    const QMessageBox::Icon qicon = icon == MessageIcon::Information ? QMessageBox::Information
                                    : icon == MessageIcon::Error     ? QMessageBox::Critical
                                    : icon == MessageIcon::Question  ? QMessageBox::Question
                                                                     : QMessageBox::NoIcon;
    QMessageBox box(qicon, ToQString(caption), ToQString(text),
                    buttons == MessageButtons::Ok
                        ? QMessageBox::Ok
                        : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    this);
    if (buttons == MessageButtons::YesNoCancel) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    switch (box.exec()) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        default:
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
}

FileChoice MainWindow::ChooseFileToOpen() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kProjectFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {FileChoice::Cancelled, {}};
    }
    return {FileChoice::Chosen, FromQString(dialog.selectedFiles().first())};
}

FileChoice MainWindow::ChooseFileToSave(std::u16string_view initialPath) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(kProjectFilter);
    dialog.setDefaultSuffix(QStringLiteral("kschm"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!initialPath.empty()) {
        dialog.selectFile(ToQString(initialPath));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {FileChoice::Cancelled, {}};
    }
    return {FileChoice::Chosen, FromQString(dialog.selectedFiles().first())};
}

PageWindow* MainWindow::CreatePageWindow(uint32_t pageId, std::u16string_view title) {
    auto* page = new PageWidget(pageId);
    QMdiSubWindow* sub = mdi_->addSubWindow(page);
    if (sub == nullptr) {
        delete page;
        return nullptr;
    }
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(ToQString(title));
    sub->setWindowIcon(AppIcon());
    sub->resize(760, 520);
    connect(sub, &QObject::destroyed, this, [this] { QueueRefresh(); });
    sub->show();
    mdi_->setActiveSubWindow(sub);
    return page;
}

void MainWindow::DestroyPageWindow(PageWindow* window) {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (PageOf(sub) == window) {
            delete sub;
            return;
        }
    }
}

void MainWindow::ActivatePageWindow(PageWindow* window) {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (PageOf(sub) == window) {
            mdi_->setActiveSubWindow(sub);
            return;
        }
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
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (PageOf(sub) == window) {
            sub->setWindowTitle(ToQString(title));
        }
    }
}

void MainWindow::ArrangePageWindows(Arrangement arrangement) {
    if (arrangement == Arrangement::Cascade) {
        mdi_->cascadeSubWindows();
        return;
    }
    // Tiling one above the other (horizontally) or side by side (vertically), in window order.
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized()) {
            subs.append(sub);
        }
    }
    if (subs.isEmpty()) {
        return;
    }
    const QRect area = mdi_->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        if (arrangement == Arrangement::TileHorizontally) {
            const int h = area.height() / n;
            subs[i]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        } else {
            const int w = area.width() / n;
            subs[i]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        }
    }
}

void MainWindow::SetTitle(std::u16string_view title) {
    setWindowTitle(ToQString(title));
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

int MainWindow::RunOpenPageDialog(const std::vector<std::u16string>& lines) {
    OpenPageDialog dialog(lines, this);
    return dialog.exec() == QDialog::Accepted ? dialog.chosenLine() : -1;
}

bool MainWindow::RunPagePropertiesDialog(std::u16string& name) {
    PagePropertiesDialog dialog(name, this);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    name = dialog.name();
    return true;
}

}  // namespace kes
