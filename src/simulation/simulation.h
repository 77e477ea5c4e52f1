// Simulation of a project with ngspice, run as a separate program in batch mode so that a crash
// or a hang of the simulator can never take the editor down. No Qt: the editor calls this from
// a worker thread, kestrine-cli from its main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connectivity/circuit_snapshot.h"
#include "document/project.h"
#include "document/simulation_setup.h"
#include "simulation/results.h"

namespace kes {

// The largest results file a run may write: a run that would need more is refused, and one that
// reaches it all the same fails.
inline constexpr uint64_t kMaxResultsBytes = 512u << 20;

struct SimulationRequest {
    SimulationSetup setup;
    double timeLimitSeconds = 60;
    std::string ngspice = "ngspice";  // the program: a name looked up in PATH, or a path
    uint64_t resultsLimitBytes = kMaxResultsBytes;
    // The circuit of the project the run is given, when the caller has it already; computed
    // from the project otherwise.
    std::shared_ptr<const CircuitSnapshot> circuit;
};

enum class RunStatus { Done, Refused, NoSimulator, Failed, TimedOut, Cancelled };

struct SimulationOutcome {
    RunStatus status = RunStatus::Failed;
    std::string message;                // UTF-8, one sentence for a status line / stderr;
                                        // Failed quotes ngspice's own error line
    std::vector<std::string> problems;  // Refused: the design-check errors, one per line
    std::vector<std::string> warnings;  // what ngspice said of the components' own models
                                        // ("D1: model DX: unrecognized parameter (beta) -
                                        // ignored"), in the project's names
    SimulationResults results;          // Done only
};

// The errors that stop a run, from the design check's simulation rules (no ground net,
// unreadable values, components with no SPICE element, a bad model text). Empty when a run
// may start.
std::vector<std::string> SimulationProblems(const Project& project);
std::vector<std::string> SimulationProblems(const Project& project, const Connectivity& nets);

// Runs the whole analysis: blocking; safe to call from a worker thread; polls `cancel` (at least
// every 50 ms) and ends the simulator's process when it is set; `progress`, when given, gets
// short texts ("Simulating: 42 %", or elapsed seconds) from the calling thread.
SimulationOutcome RunSimulation(const Project& project, const SimulationRequest& request,
                                const std::atomic<bool>& cancel,
                                const std::function<void(std::string_view)>& progress = {});

// The traces as CSV: a header row of "time" (or "frequency"), then "V(NET)" for each net (AC:
// "VdB(NET)" and "Vphase(NET)" in degrees), then "I(V1)" for each voltage source's current; one
// row per point. An operating point is one row without the first column.
std::string ResultsCsv(const SimulationResults& results);
// The same text given to write in pieces of a few hundred KiB, in order; false as soon as write
// returns false.
bool WriteResultsCsvChunks(const SimulationResults& results,
                           const std::function<bool(std::string_view)>& write);
// The same as one JSON document: {"analysis": ..., "x": [...], "traces": [{"name", "current",
// "target", "values", "phase"}...]}.
std::string ResultsJson(const SimulationResults& results);

// What ngspice says of a model text that CheckSpiceModelText passes ("model DX: unrecognized
// parameter (beta) - ignored"), read from a run of a small circuit that uses it (a .model of a
// diode or transistor, or a .subckt on as many nodes as it has pins). Empty when it says
// nothing, and when it cannot be run.
std::vector<std::string> SimulatorModelWarnings(std::string_view modelText,
                                                const std::string& ngspice);

// Whether the simulator can be found, and the text telling how to install it otherwise:
// "ngspice is not installed. Install it with: sudo apt install ngspice".
bool SimulatorAvailable(const std::string& ngspice, std::string& howToInstall);

}  // namespace kes
