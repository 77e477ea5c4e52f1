// The cost of one recovery copy, which the editor writes on the window's thread between two
// events, so the window waits for it: the atomic save of the copy into the state folder, the hash
// for its record and the record's own atomic write.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

#include "recovery/recovery.h"
#include "support/fixtures.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

void WriteCopies(benchmark::State& state, const Project& project) {
    test::TempDir dir;
    recovery::ProcessIdentity self;
    if (!recovery::CurrentProcess(self)) {
        state.SkipWithError("no process identity");
        return;
    }
    recovery::Store store(dir.File("recovery"), self);
    std::u16string error;
    for (auto _ : state) {
        if (!store.Write(project, u"/home/user/projects/board.kschm", int64_t(std::time(nullptr)),
                         error)) {
            state.SkipWithError("recovery copy failed");
            break;
        }
    }
}

// The heaviest page: 2048 objects with texts on one page.
void BM_RecoveryCopy_WorstCasePage(benchmark::State& state) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    WriteCopies(state, *project);
}
BENCHMARK(BM_RecoveryCopy_WorstCasePage)->Unit(benchmark::kMillisecond);

// The largest file: 128 pages and 2048 objects, every text full.
void BM_RecoveryCopy_FullProject(benchmark::State& state) {
    WriteCopies(state, *test::FullProject());
}
BENCHMARK(BM_RecoveryCopy_FullProject)->Unit(benchmark::kMillisecond);

}  // namespace
