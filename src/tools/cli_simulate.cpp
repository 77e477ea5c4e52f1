// kestrine-cli simulate: a project's analysis run with ngspice, as Run Simulation runs it; the
// operating point printed as one "NET VOLTS" line per net, the traces written as CSV or JSON.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "document/project.h"
#include "document/simulation_setup.h"
#include "netlist/value.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "simulation/simulation.h"

#include "cli.h"

namespace {

// Set by Ctrl-C or a termination request: the run ends ngspice's whole process group, which the
// terminal's signal does not reach.
std::atomic<bool> stopRequested{false};
// A lock-free atomic is one the signal handler may store to, because such a store cannot block
// partway.
static_assert(std::atomic<bool>::is_always_lock_free);

// The handler only records the request; RunSimulation reads the flag and ends the run.
extern "C" void RequestStop(int) {
    stopRequested.store(true);
}

// A bare number, or one with the unit the option expects, is accepted; any other unit is refused.
// For example, "10m" suits --tran as 0.01, but a value in hertz given to --tran fails.
bool ReadNumber(const char* text, kes::ValueUnit unit, double& value) {
    kes::Quantity q;
    if (!kes::ReadValue(text, q) || (q.unit != kes::ValueUnit::None && q.unit != unit)) {
        return false;
    }
    value = q.value;
    return true;
}

bool ReadCount(std::string_view text, uint32_t& value) {
    // At most five digits, so the value stays below 100000 and cannot overflow. "20" gives 20.
    // Signs, blanks and an empty text are refused; the 1 to 10000 range is checked later by
    // ValidateSimulationSetup.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + uint32_t(c - '0');
    }
    return true;
}

std::string Volts(double value) {
    char text[32];
    // %.12g keeps up to twelve significant digits and drops trailing zeros: 3.3 prints as "3.3"
    // and 0.000001 as "1e-06".
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

}  // namespace

namespace {

int Simulate(int argc, char** argv) {
    const char* file = argv[2];
    const char* output = nullptr;
    kes::SimulationSetup setup;
    bool analysisGiven = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // values(n) is true when n more arguments follow the option at i.
        auto values = [&](int n) { return i + n < argc; };
        // Any of the three analyses marks the setup as given, so a second one, even the same one
        // repeated, is a wrong call.
        if (arg == "--op" || arg == "--tran" || arg == "--ac") {
            if (analysisGiven) {
                return UsageBecause("give one analysis: --op, --tran or --ac");
            }
            analysisGiven = true;
        }
        if (arg == "--op") {
            setup.analysis = kes::Analysis::OperatingPoint;
        } else if (arg == "--tran") {
            if (!values(2) || !ReadNumber(argv[i + 1], kes::ValueUnit::Second, setup.tranStep) ||
                !ReadNumber(argv[i + 2], kes::ValueUnit::Second, setup.tranStop)) {
                return UsageBecause("--tran takes a step and a stop time, such as 1u 10m");
            }
            setup.analysis = kes::Analysis::Transient;
            // The option's values are skipped so the loop goes on at the next option.
            i += 2;
        } else if (arg == "--ac") {
            if (!values(3) || !ReadCount(argv[i + 1], setup.acPointsPerDecade) ||
                !ReadNumber(argv[i + 2], kes::ValueUnit::Hertz, setup.acStart) ||
                !ReadNumber(argv[i + 3], kes::ValueUnit::Hertz, setup.acStop)) {
                return UsageBecause(
                    "--ac takes points per decade and a start and stop frequency, such as 20 1 "
                    "1Meg");
            }
            setup.analysis = kes::Analysis::AcSweep;
            i += 3;
        } else if (arg == "--output") {
            if (!values(1)) {
                return UsageBecause("--output takes a file name");
            }
            output = argv[++i];
        } else {
            return UsageBecause(("unknown option: " + std::string(arg)).c_str());
        }
    }
    // Only an analysis given on the command line is checked here; the project's saved setup is
    // used as it is.
    if (analysisGiven && !kes::ValidateSimulationSetup(setup)) {
        return UsageBecause(
            "the analysis's values must be above zero, the step not above the stop time, the "
            "start frequency below the stop, and from 1 to 10000 points per decade");
    }
    bool json = false;
    // The extension is compared in lower case, so "RUN.JSON" gives JSON. "-" stays CSV on standard
    // output, and so does a missing --output.
    if (output != nullptr && std::string_view(output) != "-") {
        const std::string lower = kes::platform::AsciiLower(output);
        json = lower.ends_with(".json");
        if (!json && !lower.ends_with(".csv")) {
            return UsageBecause("OUT is a .csv or a .json file (or - for CSV on standard output)");
        }
    }

    auto project = std::make_unique<kes::Project>();
    if (!ReadCliProject(file, *project)) {
        return 1;
    }
    kes::SimulationRequest request;
    // Without an analysis option the project's saved setup is used whole.
    request.setup = analysisGiven ? setup : kes::GetSimulationSetup(*project);

    // The output is opened before the run, so a refusal costs nothing; a failed run leaves an
    // existing file as it was. Never over the project file, nor the editor's parts database;
    // without --output the results go to standard output, which is checked the same way.
    kes::platform::OutputFile out;
    std::string error;
    // Without --output, standard output is opened and checked against the project file the same
    // way.
    if (!out.Open(output != nullptr ? output : "-", ProtectedFiles({file}, nullptr), error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }

    // The handlers are installed after the output is opened and just before the run, so Ctrl-C
    // during argument checks or reading the project still ends the process at once.
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(s, &action, nullptr);
    }
    const kes::SimulationOutcome outcome = kes::RunSimulation(*project, request, stopRequested);
    const std::string name = kes::platform::PrintableName(file);
    for (const std::string& w : outcome.warnings) {
        std::fprintf(stderr, "kestrine-cli: %s: warning: %s\n", name.c_str(),
                     kes::platform::PrintableName(w).c_str());
    }
    if (outcome.status != kes::RunStatus::Done) {
        std::fprintf(stderr, "kestrine-cli: %s: %s\n", name.c_str(),
                     kes::platform::PrintableName(outcome.message).c_str());
        for (const std::string& p : outcome.problems) {
            std::fprintf(stderr, "kestrine-cli: %s: error: %s\n", name.c_str(),
                         kes::platform::PrintableName(p).c_str());
        }
        return 1;
    }
    const kes::SimulationResults& results = outcome.results;
    // Only an operating point without --output gets the short listing. Current traces and traces
    // with no value are skipped, and each net's first value is printed. With "--output -" the same
    // results go out as CSV instead.
    if (output == nullptr && results.analysis == kes::Analysis::OperatingPoint) {
        for (const kes::SignalTrace& t : results.traces) {
            if (!t.current && !t.values.empty()) {
                std::printf("%s %s\n", kes::platform::PrintableName(t.target).c_str(),
                            Volts(t.values[0]).c_str());
            }
        }
        return Finish();
    }
    // The CSV goes out as it is made, so that a large table is never held whole.
    if (output == nullptr) {
        // Here the CSV goes to stdout directly rather than through out, and the writer's result is
        // not looked at before Finish.
        kes::WriteResultsCsvChunks(results, [](std::string_view chunk) {
            return std::fwrite(chunk.data(), 1, chunk.size(), stdout) == chunk.size();
        });
        return Finish();
    }
    const bool written =
        json ? out.Write(kes::ResultsJson(results), error)
             : kes::WriteResultsCsvChunks(results, [&out, &error](std::string_view chunk) {
                   return out.Write(chunk, error);
               });
    if (!written || !out.Commit(error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

const Subcommand kSimulateCommand = {
    {"simulate"},
    {{"simulate FILE [--op | --tran STEP STOP | --ac POINTS FSTART FSTOP]\n"
      "[--output OUT.csv|OUT.json]",
      "run the analysis with ngspice, as Run Simulation does:\n"
      "the project's saved setup, or an operating point, a\n"
      "transient (step and stop time) or an AC sweep (points\n"
      "per decade, start and stop frequency); values in\n"
      "engineering notation (1u, 10m, 1Meg). An operating\n"
      "point is printed as one \"NET VOLTS\" line per net; the\n"
      "traces are written to OUT (CSV or JSON by its\n"
      "extension), or as CSV to standard output. A run the\n"
      "design check's errors stop does not start; they are\n"
      "listed. No display needed."}},
    "0 the analysis ran and its results were written; 1 the project file\n"
    "is refused, the design check found errors, ngspice is missing or\n"
    "failed, the time limit (60 s) passed, or the output cannot be written\n"
    "(an existing OUT is left as it was); 2 a wrong call",
    Simulate,
};
