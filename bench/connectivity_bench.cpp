// The nets of the worst-case page: 2048 objects, every symbol, T-joins along every rail.
#include <benchmark/benchmark.h>

#include <memory>

#include "connectivity/connectivity.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

void BM_ComputeConnectivity_WorstCase(benchmark::State& state) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    size_t nets = 0;
    for (auto _ : state) {
        const Connectivity c = ComputeConnectivity(*project);
        nets = c.nets.size();
        benchmark::DoNotOptimize(nets);
    }
    state.counters["objects"] = project->objectCount;
    state.counters["nets"] = double(nets);
}
BENCHMARK(BM_ComputeConnectivity_WorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
