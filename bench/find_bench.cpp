// Find Part over a large catalogue, in a database file and on a PostgreSQL server of the run's
// own, each after kestrine-cli parts optimize's step: the search as the editor runs it (through
// the search index where there is one) against the plain statement of the same text, which reads
// every part. The catalogue holds 1,000,000 parts unless KES_FIND_BENCH_PARTS says otherwise.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalogue.h"
#include "partsdb/parts_browser.h"
#include "partsdb/parts_search.h"
#include "partsdb/partsdb.h"

namespace {

using namespace kes;

int PartCount() {
    const char* given = std::getenv("KES_FIND_BENCH_PARTS");
    const int n = given ? std::atoi(given) : 0;
    return n > 0 ? n : 1'000'000;
}

// A selective text: the digits of one part number, which a handful of parts hold.
constexpr char16_t kSelective[] = u"3592398";
// A text that a tenth of the parts hold, in their maker's name.
constexpr char16_t kCommon[] = u"murata";

// A home with the catalogue, made once per run, then optimized as kestrine-cli parts optimize
// does it.
class Catalogue {
  public:
    static Catalogue& File() {
        static Catalogue catalogue(false);
        return catalogue;
    }
    static Catalogue& Server() {
        static Catalogue catalogue(true);
        return catalogue;
    }
    std::string home() const { return home_.home(); }
    std::string file() const { return home_.file(); }
    const std::string& problem() const { return problem_; }
    double optimizeSeconds() const { return optimizeSeconds_; }

  private:
    explicit Catalogue(bool onServer) : home_(onServer, PartCount(), true) {
        PartsDb db{};
        PartsDb_Open(&db, home().c_str());
        const auto start = std::chrono::steady_clock::now();
        const SearchIndexOutcome outcome = OptimizeSearchIndex(db);
        optimizeSeconds_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome.result != SearchIndexOutcome::Made) {
            problem_ = "optimize: " + outcome.message;
        }
        PartsDb_Close(&db);
    }

    bench::CatalogueHome home_;
    std::string problem_;
    double optimizeSeconds_ = 0;
};

// The rows a search delivers, kept as the Find Part list keeps them.
struct FoundRows : PartsListPort {
    void BeginRows() override { rows.Clear(); }
    PartsRows& Rows() override { return rows; }
    bool TakesMoreRows() const override { return true; }
    void EndRows() override {}
    void SetStatus(std::u16string_view text) override { status = text; }
    PartsRows rows;
    std::u16string status;
};

// Opens the catalogue that the benchmark's first argument names (0: the file, 1: the server).
bool OpenCatalogue(benchmark::State& state, PartsDb& db) {
    Catalogue& catalogue = state.range(0) ? Catalogue::Server() : Catalogue::File();
    if (!catalogue.problem().empty()) {
        state.SkipWithError(catalogue.problem().c_str());
        return false;
    }
    if (!PartsDb_Open(&db, catalogue.home().c_str())) {
        state.SkipWithError(PartsDb_LastError(&db));
        return false;
    }
    struct stat file;
    if (!state.range(0) && ::stat(catalogue.file().c_str(), &file) == 0) {
        state.counters["file_MiB"] = double(file.st_size) / (1024.0 * 1024.0);
    }
    state.counters["optimize_s"] = catalogue.optimizeSeconds();
    state.counters["parts"] = PartCount();
    return true;
}

// Arguments: the backend (0 file, 1 server), the text (0 selective, 1 common), and the way
// (0 the search as Find Part runs it, 1 the plain statement of the same text without the index).
void BM_FindPart(benchmark::State& state) {
    const std::u16string_view text = state.range(1) ? kCommon : kSelective;
    const bool plain = state.range(2) != 0;
    state.SetLabel(std::string(state.range(0) ? "server" : "file") +
                   (state.range(1) ? " common" : " selective") + (plain ? " plain" : " search"));
    PartsDb db{};
    if (!OpenCatalogue(state, db)) {
        return;
    }
    // The server's planner would take the trigram indexes for the plain statement too: without
    // bitmap scans, the only kind they offer, it reads every part as before them.
    if (plain && state.range(0) && !PartsDb_Execute(&db, "set enable_bitmapscan = off;")) {
        state.SkipWithError(PartsDb_LastError(&db));
        return;
    }
    std::string where;
    BuildFindWhereClause(text, where);
    FoundRows list;
    for (auto _ : state) {
        if (plain) {
            FillPartsList(&db, list, where);
        } else {
            SearchParts(&db, list, text);
        }
    }
    if (list.status.starts_with(u"Database error")) {
        state.SkipWithError("the search failed");
    }
    state.counters["rows"] = list.rows.Count();
    PartsDb_Close(&db);
}
BENCHMARK(BM_FindPart)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
