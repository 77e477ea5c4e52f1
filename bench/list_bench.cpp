// List Parts of a million parts, in a database file and on a PostgreSQL server of the run's own:
// the time of the fill of the list record, and the memory it takes. Each listing runs in a
// child process of its own, whose peak resident size (from wait4) is set beside the bytes the
// list's rows hold, so that the engine's share (its caches, the rows it holds on their way) is
// the difference.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "catalogue.h"
#include "partsdb/parts_browser.h"
#include "partsdb/partsdb.h"

namespace {

using namespace kes;

constexpr int kParts = 1'000'000;

// A home with a million parts, made once per run.
bench::CatalogueHome& Catalogue(bool onServer) {
    static bench::CatalogueHome file(false, kParts);
    if (!onServer) {
        return file;
    }
    static bench::CatalogueHome server(true, kParts);
    return server;
}

// The list record the parts list fills, without a window.
class ListRecord final : public PartsListPort {
  public:
    void BeginRows() override { rows_.Clear(); }
    PartsRows& Rows() override { return rows_; }
    bool TakesMoreRows() const override { return true; }
    void EndRows() override {}
    void SetStatus(std::u16string_view text) override { status_.assign(text); }
    const PartsRows& rows() const { return rows_; }
    const std::u16string& status() const { return status_; }

  private:
    PartsRows rows_;
    std::u16string status_;
};

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// What a child reports of its listing.
struct Listing {
    long startKib = 0;    // resident when the child began
    long openKib = 0;     // resident with the database open, before the listing
    double rowBytes = 0;  // PartsRows::MemoryBytes
    int rows = 0;
    double seconds = 0;
    bool ok = false;
};

void BM_ListParts_Million(benchmark::State& state) {
    const bool onServer = state.range(0) != 0;
    state.SetLabel(onServer ? "server" : "file");
    const std::string home = Catalogue(onServer).home();
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            Listing l;
            l.startKib = ResidentKib();
            PartsDb db{};
            if (PartsDb_Open(&db, home.c_str())) {
                l.openKib = ResidentKib();
                ListRecord list;
                const auto started = std::chrono::steady_clock::now();
                l.ok = FillPartsList(&db, list, "") == 1;
                l.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                        .count();
                l.rows = list.rows().Count();
                l.rowBytes = double(list.rows().MemoryBytes());
                PartsDb_Close(&db);
            }
            const ssize_t written = ::write(fds[1], &l, sizeof l);
            ::_exit(written == ssize_t(sizeof l) ? 0 : 1);
        }
        ::close(fds[1]);
        Listing l;
        const ssize_t got = ::read(fds[0], &l, sizeof l);
        ::close(fds[0]);
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        if (got != ssize_t(sizeof l) || !l.ok || l.rows != kParts) {
            state.SkipWithError("the listing failed");
            return;
        }
        state.SetIterationTime(l.seconds);
        constexpr double kMiB = 1024.0 * 1024.0;
        const double peak = double(usage.ru_maxrss) * 1024.0;
        state.counters["rows"] = l.rows;
        state.counters["rows_MiB"] = l.rowBytes / kMiB;
        state.counters["peak_MiB"] = peak / kMiB;
        // What the listing added to the child, and of that what is not the list's own rows.
        state.counters["listing_MiB"] = (peak - double(l.openKib) * 1024.0) / kMiB;
        state.counters["engine_MiB"] = (peak - double(l.openKib) * 1024.0 - l.rowBytes) / kMiB;
    }
}
BENCHMARK(BM_ListParts_Million)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Find Part over the same million parts in the same process, search after search: what the
// engine's page cache (on the file) saves when the catalogue is read again.
void BM_FindParts_Million(benchmark::State& state) {
    const bool onServer = state.range(0) != 0;
    state.SetLabel(onServer ? "server" : "file");
    PartsDb db{};
    if (!PartsDb_Open(&db, Catalogue(onServer).home().c_str())) {
        state.SkipWithError(PartsDb_LastError(&db));
        return;
    }
    ListRecord list;
    for (auto _ : state) {
        SearchParts(&db, list, u"4242-");  // about a hundred part numbers end in 4242
    }
    state.counters["rows"] = list.rows().Count();
    PartsDb_Close(&db);
}
BENCHMARK(BM_FindParts_Million)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
