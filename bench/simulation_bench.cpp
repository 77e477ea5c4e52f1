// A 200-stage RC ladder's transient: the whole run as the editor and kestrine-cli make it (the
// deck, ngspice, reading its results) next to ngspice alone on the same deck.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "document/extensions.h"
#include "simulation/ngspice.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_pins.h"

// Passed to posix_spawnp so that each ngspice child starts with this process's environment.
extern char** environ;

namespace {

using namespace kes;

constexpr int kStages = 200;
// One setup shared by every benchmark in this file, so the whole run, ngspice alone and the own
// work all simulate the same deck.
constexpr SimulationSetup kSetup{Analysis::Transient, 1e-6, 2e-3, 20, 1, 1e6};

// A component with each pin tied to its net by a short wire and a label.
void Part(Project& p, int32_t column, uint32_t symbol, std::u16string_view ref,
          std::u16string_view value, const std::vector<std::string>& nets) {
    // Parts sit 20 units apart along x by column, all at y 0, so neighbouring parts never touch
    // and each connection comes from the labels alone.
    const SchematicObject part =
        test::Component(p.nextObjectId, 1, column * 20, 0, symbol, ref, value);
    test::Append(p, part);
    const auto pins = SymbolPins(symbol);
    // Each pin gets a 2-unit wire stub pointing outward (left when the pin's x is negative, right
    // otherwise) and a label at its far end naming nets[i], so nets needs at least one entry per
    // pin of the symbol.
    for (size_t i = 0; i < pins.size(); ++i) {
        const PinPoint at = PinPosition(part, pins[i]);
        const int32_t dx = pins[i].x < 0 ? -2 : 2;
        test::Append(p, test::Wire(p.nextObjectId, 1, at.x, at.y, at.x + dx, at.y));
        test::Append(p, test::Label(p.nextObjectId, 1, at.x + dx, at.y, test::Wide(nets[i])));
    }
}

// The source sits in column 0 between N0 and GND; stage i puts Ri in column 2i from N(i-1) to Ni
// and Ci in column 2i+1 from Ni to GND, so stage 3 is R3 from N2 to N3 and C3 from N3 to GND, 401
// parts in all.
std::unique_ptr<Project> Ladder() {
    auto p = test::NewProject();
    Part(*p, 0, kVoltageSource, u"V1", u"PULSE(0 1 0 1n 1n 1 2)", {"N0", "GND"});
    for (int i = 1; i <= kStages; ++i) {
        const std::string prev = "N" + std::to_string(i - 1), here = "N" + std::to_string(i);
        Part(*p, 2 * i, kResistor, test::Wide("R" + std::to_string(i)), u"100", {prev, here});
        Part(*p, 2 * i + 1, kCapacitor, test::Wide("C" + std::to_string(i)), u"1n", {here, "GND"});
    }
    return p;
}

// Times everything RunSimulation does for one request; the cancel flag stays false, any status but
// Done ends the loop with the run's message, and points keeps the x-axis length of the last
// result.
void BM_Simulate_RcLadder_Whole(benchmark::State& state) {
    const auto project = Ladder();
    SimulationRequest request;
    request.setup = kSetup;
    const std::atomic<bool> cancel{false};
    size_t points = 0;
    for (auto _ : state) {
        const SimulationOutcome o = RunSimulation(*project, request, cancel);
        if (o.status != RunStatus::Done) {
            state.SkipWithError(o.message.c_str());
            break;
        }
        points = o.results.x.size();
        benchmark::DoNotOptimize(o.results.traces.data());
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_Simulate_RcLadder_Whole)->Unit(benchmark::kMillisecond)->UseRealTime();

// The deck is built and written once; each iteration only spawns ngspice with -b and -n in the
// deck's folder, its output and errors sent to /dev/null, and waits for it.
void BM_Simulate_RcLadder_NgspiceAlone(benchmark::State& state) {
    const auto project = Ladder();
    const ngspice::Deck deck = ngspice::BuildDeck(*project, kSetup);
    test::TempDir dir;
    test::WriteText(dir.File("deck.cir"), deck.text);
    std::string program = "ngspice", batch = "-b", noInit = "-n", file = "deck.cir";
    char* argv[] = {program.data(), batch.data(), noInit.data(), file.data(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        pid_t pid;
        const int rc = posix_spawnp(&pid, "ngspice", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // A non-zero rc means the spawn failed and pid holds nothing, so the short-circuit keeps
        // waitpid from being called with it.
        if (rc != 0 || waitpid(pid, &status, 0) != pid) {
            state.SkipWithError("ngspice cannot be run");
            break;
        }
        ::unlink(dir.File(ngspice::kResultsFile).c_str());
    }
}
BENCHMARK(BM_Simulate_RcLadder_NgspiceAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The run's own work, apart from ngspice: the deck, and reading the data file ngspice wrote.
void BM_Simulate_RcLadder_OwnWork(benchmark::State& state) {
    // ngspice runs just once, untimed, to leave a real results file whose text the loop then
    // parses again and again.
    const auto project = Ladder();
    const ngspice::Deck deck = ngspice::BuildDeck(*project, kSetup);
    test::TempDir dir;
    test::WriteText(dir.File("deck.cir"), deck.text);
    const std::atomic<bool> cancel{false};
    const ngspice::ProcessRun run =
        ngspice::RunProcess("ngspice", {"-b", "-n", "deck.cir"}, dir.path(), 600, cancel, {});
    const std::string raw = test::ReadText(dir.File(ngspice::kResultsFile));
    for (auto _ : state) {
        // Rebuilding the deck is part of the timed work, and its signals tell ReadRawFile which
        // traces the raw text holds.
        const ngspice::Deck again = ngspice::BuildDeck(*project, kSetup);
        SimulationResults results;
        std::string error;
        if (!ngspice::ReadRawFile(raw, Analysis::Transient, again.signals, results, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(results.traces.data());
    }
    // The size of the parsed results text, the same for every iteration.
    state.counters["rawBytes"] = double(raw.size());
}
BENCHMARK(BM_Simulate_RcLadder_OwnWork)->Unit(benchmark::kMillisecond);

}  // namespace
