// Writing the netlists of the worst-case page (2048 objects), its nets computed once.
#include <benchmark/benchmark.h>

#include <memory>

#include "connectivity/connectivity.h"
#include "netlist/netlist.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

// The worst-case page and its nets are built once, outside the timed loop, so each iteration times
// only BuildNetlist in the format the argument names; a failure ends the loop with the builder's
// own error text.
void BM_BuildNetlist_WorstCase(benchmark::State& state) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    const Connectivity nets = ComputeConnectivity(*project);
    const auto format = static_cast<NetlistFormat>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text, error;
        NetlistReport report;
        if (!BuildNetlist(*project, nets, format, text, report, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
// One run per format: each enum value is passed as an int and cast back to NetlistFormat inside
// the benchmark, and the bytes counter reports that format's text size.
BENCHMARK(BM_BuildNetlist_WorstCase)
    ->Arg(int(NetlistFormat::Spice))
    ->Arg(int(NetlistFormat::Pcb))
    ->Arg(int(NetlistFormat::Json))
    ->Arg(int(NetlistFormat::Sqlite))
    ->ArgName("format")
    ->Unit(benchmark::kMillisecond);

}  // namespace
