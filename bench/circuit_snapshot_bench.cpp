// The circuit snapshot of the worst-case page (2048 objects): computed fresh after an edit, and
// reused by a waveform probe click while the project stays as it was. A click must cost next to
// nothing once the snapshot exists; a fresh snapshot is what the first consumer after an edit
// pays.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/simulation_command.h"
#include "connectivity/circuit_snapshot.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

// Transient results holding a trace of every net but one, so that a click on a wire of that
// net searches all of them and finds none (the longest search a click makes).
SimulationResults EveryTraceBut(const CircuitSnapshot& circuit, const Net& left) {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    for (const Net& net : circuit.nets.nets) {
        if (&net != &left && !net.ground) {
            r.traces.push_back({"V(" + net.name + ")", false, net.name, {}, {}});
        }
    }
    return r;
}

// The last wire of the table: the click's search for it runs over the whole table.
uint32_t LastWire(const Project& project) {
    uint32_t id = 0;
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        if (IsKind(project.objects[i], ObjectKind::Wire)) {
            id = project.objects[i].id;
        }
    }
    return id;
}

void BM_CircuitSnapshot_Fresh_WorstCase(benchmark::State& state) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    size_t nets = 0;
    for (auto _ : state) {
        const CircuitSnapshot c = ComputeCircuitSnapshot(*project);
        nets = c.nets.nets.size();
        benchmark::DoNotOptimize(nets);
    }
    state.counters["objects"] = project->objectCount;
    state.counters["nets"] = double(nets);
}
BENCHMARK(BM_CircuitSnapshot_Fresh_WorstCase)->Unit(benchmark::kMillisecond);

// An edit (a value changed back and forth) and then the cache asked: what the first consumer
// after an edit pays, the comparison and the copy of the table included.
void BM_CircuitSnapshot_AfterEdit_WorstCase(benchmark::State& state) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    SchematicObject* part = nullptr;
    for (uint32_t i = 0; i < project->objectCount && part == nullptr; ++i) {
        part = IsKind(project->objects[i], ObjectKind::Component) ? &project->objects[i] : nullptr;
    }
    CircuitSnapshotCache cache;
    for (auto _ : state) {
        part->value[0] = part->value[0] == u'1' ? u'2' : u'1';
        benchmark::DoNotOptimize(cache.Get(*project));
    }
    state.counters["computed"] = double(cache.computed());
}
BENCHMARK(BM_CircuitSnapshot_AfterEdit_WorstCase)->Unit(benchmark::kMillisecond);

// A probe click once the snapshot exists: the cache confirms the project is unchanged, the
// click finds its wire, its net and whether the results hold the net's trace.
void BM_ProbeClick_WorstCase(benchmark::State& state) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    CircuitSnapshotCache cache;
    const uint32_t wire = LastWire(*project);
    const std::shared_ptr<const CircuitSnapshot> first = cache.Get(*project);
    const SimulationResults results = EveryTraceBut(*first, *first->NetOf(wire));
    bool found = false;
    for (auto _ : state) {
        const std::optional<ProbeAnswer> probe =
            ProbeWire(*project, *cache.Get(*project), results, wire);
        found = probe.has_value() && !probe->known;
        benchmark::DoNotOptimize(found);
    }
    if (!found || cache.computed() != 1) {
        state.SkipWithError(
            "the click must find the wire's net, miss its trace and reuse the "
            "one snapshot");
    }
    state.counters["traces"] = double(results.traces.size());
}
BENCHMARK(BM_ProbeClick_WorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
