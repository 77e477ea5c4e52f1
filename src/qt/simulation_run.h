// The Simulation menu's share of the main window: the way back to the window's thread for a
// run's worker, the Cancel button in the status bar (and Esc) while a run goes, the modeless list
// of an operating point's results and the waveform window. The time limit of a run comes from
// the settings file, group "simulation", key "timeLimitSeconds".
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

#include "app/simulation_command.h"

class QMainWindow;
class QPushButton;
class QShortcut;

namespace kes {

class Dialogs;
class Frame;
class WaveformWindow;

// The modeless "Operating Point" window: each net's voltage and each source's current.
class OperatingPointWindow : public QWidget {
    Q_OBJECT
  public:
    explicit OperatingPointWindow(QWidget* owner);
    void ShowListing(const OperatingPointListing& listing);
    QTreeWidget* list() const { return list_; }
    QLabel* summary() const { return summary_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* summary_;
    QTreeWidget* list_;
};

class SimulationRun : public QObject, public SimulationWindows {
    Q_OBJECT
  public:
    // Reads the settings and hands the time limit to frame's Simulation menu.
    // dialogs: the waveform window's file questions.
    SimulationRun(QMainWindow& owner, Frame& frame, Dialogs& dialogs);
    ~SimulationRun() override;

    QPushButton* cancelButton() const { return cancel_; }
    OperatingPointWindow* operatingPointWindow() const { return operatingPoint_; }
    WaveformWindow* waveformWindow() const { return waveforms_; }

    void Post(std::function<void()> task) override;
    void ShowRunning(bool running) override;
    void ShowOperatingPoint(const OperatingPointListing& listing) override;
    void ShowWaveforms(const SimulationResults& results) override;
    bool WaveformsOpen() override;
    void AddWaveformTrace(const std::string& name) override;

  private:
    QMainWindow& owner_;
    Frame& frame_;
    Dialogs& dialogs_;
    QPushButton* cancel_;
    QShortcut* escape_;
    OperatingPointWindow* operatingPoint_ = nullptr;  // made on the first operating point
    WaveformWindow* waveforms_ = nullptr;             // made on the first waveforms
};

}  // namespace kes
