// The Simulation menu's logic: the setup and the components' own models as edits of the project,
// the runs of the simulator on a worker thread (the frame's thread never waits for one), the
// operating point's values over the pages and in a results list, and the waveform window's
// results with its probe. The window system is reached through small ports, so everything here
// is driven without a display.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/project_change.h"
#include "canvas/canvas_view.h"
#include "document/history.h"
#include "document/project.h"
#include "document/simulation_setup.h"
#include "simulation/results.h"
#include "simulation/simulation.h"

namespace kes {

class Dialogs;
class Frame;
class FrameWindow;

inline constexpr char16_t kSimulationCaption[] = u"Simulation";
inline constexpr char16_t kModelsCaption[] = u"Component Models";

// ---- Simulation Setup ---------------------------------------------------------------------

// The setup as its dialog shows it: the analysis chosen and every parameter as typed.
struct SimulationSetupForm {
    Analysis analysis = Analysis::OperatingPoint;
    std::u16string tranStep, tranStop, acPoints, acStart, acStop;
};

// The form for a setup, numbers written as SPICE reads them ("1u", "10m", "1Meg").
SimulationSetupForm SetupFormOf(const SimulationSetup& setup);
// Reads the typed parameters in engineering notation ("1u", "10ms", "1Meg", "20") with the
// setup record's rules; false with a message for the user naming the field.
bool ReadSetupForm(const SimulationSetupForm& form, SimulationSetup& setup,
                   std::u16string& problem);

// ---- Manage Component Models --------------------------------------------------------------

struct ComponentModelRow {
    uint32_t componentId;
    std::u16string reference, symbol;
    std::u16string model;  // "default", or the name of the component's own model
};

// What the Manage Component Models dialog works on: the circuit's components with their models.
// Every change is checked and committed at once as one step of history.
class ComponentModels {
  public:
    // changed: called after each change was applied to project. ngspice: the simulator that
    // checks a kept text (empty: none is there).
    ComponentModels(Project& project, EditHistory& history, std::function<void()> changed,
                    std::string ngspice = {});

    const std::vector<ComponentModelRow>& Rows() const { return rows_; }
    // The component's own model text; empty for the default model.
    std::u16string Text(size_t row) const;
    // Keeps text as the row's own model when CheckSpiceModelText passes it (an empty or blank
    // text returns the component to its default). False with the reason when it is refused or
    // cannot be applied; nothing changes then. Text equal to what is kept changes nothing.
    // Kept, the text is read by the simulator where there is one, and reason gets what it says
    // of the model ("ngspice: model DX: unrecognized parameter (beta) - ignored"), if anything.
    bool Keep(size_t row, std::u16string_view text, std::u16string& reason);
    // Back to the default model; false when the row had none of its own.
    bool Clear(size_t row);

  private:
    void Refresh();
    Project& project_;
    EditHistory& history_;
    std::function<void()> changed_;
    std::string ngspice_;
    std::vector<ComponentModelRow> rows_;
};

// ---- results of an operating point ---------------------------------------------------------

// value with its unit in engineering notation, four significant digits: 2.5 -> "2.5 V",
// -0.0025 -> "-2.5 mA", 4.7e-7 -> "470 nA"; never depends on the process's locale.
std::u16string EngineeringText(double value, std::u16string_view unit);

struct OperatingPointLine {
    std::u16string name;   // the net, or "I(V1)" for a source's current
    std::u16string value;  // "2.5 V", "-2.5 mA"
};
struct OperatingPointListing {
    std::u16string summary;
    std::vector<OperatingPointLine> lines;  // the nets by name, then the currents
};

OperatingPointListing ListOperatingPoint(const SimulationResults& results);
// The texts over the pages: each net's voltage next to a wire of it (or a pin where the net has
// no wire) on every page it reaches, and each voltage source's current next to the source. By
// page id.
std::map<uint32_t, std::vector<PageNote>> OperatingPointNotes(const Project& project,
                                                              const SimulationResults& results);
std::map<uint32_t, std::vector<PageNote>> OperatingPointNotes(const Project& project,
                                                              const Connectivity& nets,
                                                              const SimulationResults& results);

// A waveform probe click on object `objectId`: for a wire, the trace of its net ("V(OUT)"),
// whether the results hold it and whether the net is the ground; nothing for any other object.
struct ProbeAnswer {
    std::string trace;
    bool known;
    bool ground;
};
std::optional<ProbeAnswer> ProbeWire(const Project& project, const CircuitSnapshot& circuit,
                                     const SimulationResults& results, uint32_t objectId);

// ---- the window system's share ----------------------------------------------------------------

class SimulationWindows {
  public:
    virtual ~SimulationWindows() = default;
    // Runs task on the frame's thread soon. Called from the run's worker thread.
    virtual void Post(std::function<void()> task) = 0;
    // A run began or ended: its Cancel button (and Esc) are offered while it runs.
    virtual void ShowRunning(bool running) = 0;
    // The modeless results list of an operating point: shown, or brought up to date.
    virtual void ShowOperatingPoint(const OperatingPointListing& listing) = 0;
    // The waveform window: opened (or brought to the front) with results.
    virtual void ShowWaveforms(const SimulationResults& results) = 0;
    virtual bool WaveformsOpen() = 0;
    // A probe: the trace is shown in the open waveform window.
    virtual void AddWaveformTrace(const std::string& name) = 0;
};

// The run's time limit from the settings' text (group "simulation", key "timeLimitSeconds"):
// 60 s when absent or unreadable, otherwise held to 1..3600 s.
double TimeLimitFromSetting(std::string_view text, bool present);
inline constexpr double kDefaultTimeLimitSeconds = 60;

// The Simulation menu's commands, beside the frame that owns it.
class SimulationCommands final : public ProjectListener {
  public:
    SimulationCommands(Frame& frame, FrameWindow& window, Dialogs& dialogs);
    ~SimulationCommands() override;  // cancels a run and waits for its thread
    SimulationCommands(const SimulationCommands&) = delete;
    SimulationCommands& operator=(const SimulationCommands&) = delete;

    // The simulator and the time limit of the next runs.
    void SetTimeLimit(double seconds) { timeLimit_ = seconds; }
    double timeLimit() const { return timeLimit_; }
    void SetSimulator(std::string program) { ngspice_ = std::move(program); }

    // Commands 1800-1804, 1808, 1809; false for any other id.
    bool OnCommand(uint32_t id);
    // Esc or the Cancel button: the running simulation is told to stop.
    void Cancel();
    bool Running() const { return run_ != nullptr; }
    // The project goes (closed, replaced, the editor ends): a run is cancelled and its thread
    // waited for; its results go with it.
    void ProjectClosing();
    // The drawing was edited: the operating point's texts leave the pages.
    void ProjectEdited();
    // A page added, renamed or moved changes no circuit: the results stay.
    void ProjectChanged(ProjectChange change) override {
        if (change == ProjectChange::Objects) {
            ProjectEdited();
        }
    }
    // A click of the select tool hit an object (after the canvas handled it): with the waveform
    // window open, a wire adds its net's voltage as a trace.
    void ObjectClicked(uint32_t pageId, uint32_t objectId);

    // The status line's part while a run goes ("Simulating: 3 s - Esc cancels"), else empty.
    const std::u16string& StatusText() const { return status_; }
    std::span<const PageNote> Notes(uint32_t pageId) const;
    const SimulationResults& lastWaveforms() const { return waveforms_; }
    // The history of the edits made with no page window open; the page windows' histories
    // join its ring.
    EditHistory& SpareHistory() { return spareHistory_; }

  private:
    struct Run;
    void SetupCommand(Analysis analysis, bool run);
    void ModelsCommand();
    void WaveformsCommand();
    bool CommitSetup(const SimulationSetup& setup);
    EditHistory& History();
    void Start(const SimulationSetup& setup);
    void Progress(uint64_t id, std::string text);
    void Finished(uint64_t id);
    void Show(const SimulationOutcome& outcome);
    void ClearNotes();
    void Notice(std::u16string_view text, int icon);

    Frame& frame_;
    FrameWindow& window_;
    Dialogs& dialogs_;
    double timeLimit_ = kDefaultTimeLimitSeconds;
    std::string ngspice_ = "ngspice";
    std::unique_ptr<Run> run_;
    uint64_t lastRun_ = 0;
    std::u16string status_;
    std::map<uint32_t, std::vector<PageNote>> notes_;
    SimulationResults waveforms_;  // the last transient or AC results
    EditHistory spareHistory_{};   // for edits made with no page window open
    // Tasks posted to the frame's thread hold this weakly, so a task that arrives after the
    // commands went does nothing.
    std::shared_ptr<SimulationCommands*> alive_;
};

}  // namespace kes
