/*
 * Gives a simulation run its views in the main window: a tool window listing an operating point,
 * the waveform window, and a status-bar Cancel button with an Esc shortcut. SimulationRun reads
 * the time limit from settings when it is built. After that, the frame drives it through the
 * SimulationWindows calls. ShowRunning toggles both cancel controls. The results windows are made
 * on first use and reused afterwards. Post moves work from a worker onto this object's thread.
 */
#include "qt/simulation_run.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/frame.h"
#include "app/window_layout.h"
#include "qt/text.h"
#include "qt/waveform_window.h"

namespace kes {

// Qt::Tool makes it a small window kept above its owner.
OperatingPointWindow::OperatingPointWindow(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setObjectName(QStringLiteral("OperatingPoint"));
    setWindowTitle(QStringLiteral("Operating Point"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("results"));
    list_->setHeaderLabels({QStringLiteral("Net"), QStringLiteral("Value")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(list_);
    resize(360, 320);
}

void OperatingPointWindow::ShowListing(const OperatingPointListing& listing) {
    summary_->setText(ToQString(listing.summary));
    // Each listing replaces the previous rows rather than adding to them.
    list_->clear();
    for (const OperatingPointLine& line : listing.lines) {
        auto* item = new QTreeWidgetItem(list_, {ToQString(line.name), ToQString(line.value)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    show();
    raise();
}

void OperatingPointWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes this window; every other key takes the usual handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

SimulationRun::SimulationRun(QMainWindow& owner, Frame& frame, Dialogs& dialogs)
    : QObject(&owner), owner_(owner), frame_(frame), dialogs_(dialogs) {
    QSettings settings(QStringLiteral("Kestrine"), QStringLiteral("kestrine"));
    const QString key = QStringLiteral("simulation/timeLimitSeconds");
    // contains tells TimeLimitFromSetting whether the key exists, apart from an empty value.
    frame_.simulation().SetTimeLimit(
        TimeLimitFromSetting(settings.value(key).toString().toStdString(), settings.contains(key)));

    cancel_ = new QPushButton(QStringLiteral("Cancel Simulation"));
    cancel_->setObjectName(QStringLiteral("cancelSimulation"));
    cancel_->setToolTip(QStringLiteral("Stops the running simulation (Esc)"));
    // Kept in the status bar but hidden until a run starts.
    owner_.statusBar()->addPermanentWidget(cancel_);
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, [this] { frame_.simulation().Cancel(); });
    // Esc cancels only while a run goes; otherwise it stays the page's key.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &owner_);
    // Starts disabled; ShowRunning enables it only while a run goes.
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { frame_.simulation().Cancel(); });
}

SimulationRun::~SimulationRun() = default;  // its windows are the main window's children

void SimulationRun::Post(std::function<void()> task) {
    // Safe from any thread; the task runs on the window's thread, and never once the window went.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void SimulationRun::ShowRunning(bool running) {
    cancel_->setVisible(running);
    escape_->setEnabled(running);
}

void SimulationRun::ShowOperatingPoint(const OperatingPointListing& listing) {
    if (operatingPoint_ == nullptr) {
        operatingPoint_ = new OperatingPointWindow(&owner_);
        // Placed by the main window once; after that it stays where the user puts it.
        const QRect work = owner_.screen()->availableGeometry();
        const QRect main = owner_.frameGeometry();
        const WindowRect at = ResultsWindowPosition(
            {main.x(), main.y(), main.width(), main.height()}, operatingPoint_->width(),
            operatingPoint_->height(), {work.x(), work.y(), work.width(), work.height()});
        operatingPoint_->move(at.x, at.y);
    }
    operatingPoint_->ShowListing(listing);
}

void SimulationRun::ShowWaveforms(const SimulationResults& results) {
    if (waveforms_ == nullptr) {
        // Made once with the main window as parent, then reused for later results.
        waveforms_ = new WaveformWindow(dialogs_, &owner_);
    }
    waveforms_->SetResults(results);
    waveforms_->show();
    waveforms_->raise();
}

bool SimulationRun::WaveformsOpen() {
    // A window that exists but was closed (hidden) counts as not open.
    return waveforms_ != nullptr && waveforms_->isVisible();
}

void SimulationRun::AddWaveformTrace(const std::string& name) {
    // Traces asked for before any waveforms were shown are dropped.
    if (waveforms_ != nullptr) {
        waveforms_->AddTrace(name);
    }
}

}  // namespace kes
