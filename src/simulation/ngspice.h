// The parts of a run that speak ngspice's language: the deck written for it, the output it
// prints, the raw data file it writes, and the process it runs in. Internal to the simulation
// library; its tests read them one by one.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/project.h"
#include "simulation/results.h"
#include "simulation/simulation.h"

namespace kes::ngspice {

// A vector of ngspice's results that becomes a trace.
struct Signal {
    std::string vector;  // as the raw file names it, in lower case: "v(out)", "i(v1)"
    bool current = false;
    std::string target;  // the project's net name, or the source's reference
};

struct Deck {
    std::string text;                   // the whole deck, ".end" last
    std::vector<std::string> problems;  // why it must not run; empty when it may
    std::vector<Signal> signals;        // nets by name, then voltage sources in deck order
    double resultsBytes = 0;            // the least size of the results file the run writes
    // The deck's names as ngspice prints them (in lower case) -> the project's: nodes to nets,
    // elements to the references of their components.
    std::unordered_map<std::string, std::string> nets, components;
    // The components' own models by their deck name in lower case: the name as written and the
    // references of the components that use it ("D1, D2").
    std::unordered_map<std::string, std::pair<std::string, std::string>> models;
};

// The name of the file the deck's control block writes, in the run's directory.
inline constexpr const char* kResultsFile = "results.raw";

// The deck of the project for the setup's analysis: the SPICE netlist with the components'
// own models (each checked again), the analysis line and a control block that writes every
// vector as binary data to kResultsFile.
Deck BuildDeck(const Project& project, const SimulationSetup& setup);
// The same with the project's nets computed already.
Deck BuildDeck(const Project& project, const SimulationSetup& setup, const Connectivity& nets);

// The line of ngspice's output that says why a run failed (a model it cannot find, a singular
// matrix, no convergence, a time step too small, an error of its own), with the line that
// follows where ngspice continues there; false when the output reports none.
bool FindError(std::string_view output, std::string& line);

// What ngspice says about a model it reads and takes otherwise than written ("unrecognized
// parameter (beta) - ignored"), by the model's name as it prints it (lower case; "x1:dy" for a
// model inside a subcircuit's instance). Each once.
struct ModelWarning {
    std::string model;
    std::string text;
};
std::vector<ModelWarning> FindModelWarnings(std::string_view output);

// A line of ngspice's with the deck's names in it told as the project names them: a node as its
// net ("n_r1_2" -> N-R1-2, quoted where the name holds a blank), a branch as its component's
// current ("v1#branch" -> "the current of V1"), an element (or a node inside a component's
// subcircuit, "xu1.3") by its component's reference.
std::string InProjectNames(std::string_view line, const Deck& deck);

// Reads a raw file of the analysis (its values as text, or binary) into traces of the signals.
// False with the reason when the file is not one, holds no point, or ends before the number of
// points it announces
// ("it ends after 1234 of its 5000 points").
// read, when given, is told every few MiB how many bytes of the file lie behind the reader
// (which it never reads again).
bool ReadRawFile(std::string_view bytes, Analysis analysis, const std::vector<Signal>& signals,
                 SimulationResults& results, std::string& error,
                 const std::function<void(size_t)>& read = {});

// ---- the process ----------------------------------------------------------------------------

enum class ProcessEnd { Exited, Cancelled, TimedOut, NotStarted };

struct ProcessRun {
    ProcessEnd end = ProcessEnd::NotStarted;
    int status = 0;      // Exited: as waitpid gives it
    int startError = 0;  // NotStarted: the errno
    std::string output;  // standard output and error together (the first kMaxOutputBytes)
};

inline constexpr size_t kMaxOutputBytes = 4u << 20;

// A size for the user, in whole KiB below a MiB and in whole MiB above: "300 KiB", "512 MiB".
std::string ByteSize(double bytes);
// Why results of about `bytes` cannot be written under a limit of `limit` bytes, for the user;
// empty when they fit.
std::string ResultsSizeProblem(double bytes, uint64_t limit);

// Runs program (a name looked up in PATH, or a path; never through a shell) with args in
// directory dir (which is also its HOME), stdin from /dev/null, LC_ALL=C, in a process group of
// its own, until it ends, cancel is set or timeLimit seconds pass; then the whole group is ended
// (SIGTERM, then SIGKILL). progress gets "Simulating: N s" each second. A file it writes may not
// grow beyond fileLimit bytes: the program is ended (SIGXFSZ) when one would.
ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, double timeLimit, const std::atomic<bool>& cancel,
                      const std::function<void(std::string_view)>& progress,
                      uint64_t fileLimit = kMaxResultsBytes);

}  // namespace kes::ngspice
