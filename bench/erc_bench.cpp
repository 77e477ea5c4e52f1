// The design check of the worst-case project: 2048 objects on one page, every symbol, T-joins
// along every rail; its nets computed as part of the check, as the editor and kestrine-cli run it.
#include <benchmark/benchmark.h>

#include <memory>

#include "erc/erc.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

void BM_CheckDesign_WorstCase(benchmark::State& state) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    size_t findings = 0;
    for (auto _ : state) {
        const std::vector<Finding> f = CheckDesign(*project);
        findings = f.size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["objects"] = project->objectCount;
    state.counters["findings"] = double(findings);
}
BENCHMARK(BM_CheckDesign_WorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
