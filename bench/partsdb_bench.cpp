// The parts search and list over a large catalogue, in a database file and on a PostgreSQL
// server of the run's own, through the adapter; and straight through SQLite on the same file,
// so that the adapter's cost is the difference.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "catalogue.h"
#include "partsdb/parts_browser.h"
#include "partsdb/partsdb.h"
#include "qt/parts_dialogs.h"

namespace {

using namespace kes;

// The find statement of the parts browser for the search text "10k".
constexpr const char* kFindSql =
    "select manufacturer_part_number,manufacturer,generic_name,category_id,package_code,"
    "total_pin_count,lifecycle_status,review_status from parts where manufacturer_part_number "
    "like '%10k%' or manufacturer like '%10k%' or generic_name like '%10k%' or package_code like "
    "'%10k%' order by manufacturer_part_number;";

constexpr int kParts = 200'000;

// A home with the schema and 200,000 parts, made once per run: a database file, or the
// database "default" on a server of the run's own.
bench::CatalogueHome& Catalogue(bool onServer) {
    static bench::CatalogueHome file(false, kParts);
    if (!onServer) {
        return file;
    }
    static bench::CatalogueHome server(true, kParts);
    return server;
}

// Opens the catalogue that the benchmark's argument names (0: the file, 1: the server); false
// after telling the benchmark why not.
bool OpenCatalogue(benchmark::State& state, PartsDb& db) {
    state.SetLabel(state.range(0) ? "server" : "file");
    bench::CatalogueHome& catalogue = Catalogue(state.range(0) != 0);
    if (PartsDb_Open(&db, catalogue.home().c_str())) {
        // The file's size, beside the engine's page cache that holds it after the first run.
        struct stat file;
        if (!state.range(0) && ::stat(catalogue.file().c_str(), &file) == 0) {
            state.counters["file_MiB"] = double(file.st_size) / (1024.0 * 1024.0);
        }
        return true;
    }
    state.SkipWithError(PartsDb_LastError(&db));
    return false;
}

// What a row consumer does with each row in both variants: look at every value once.
struct Sink {
    long rows = 0;
    size_t bytes = 0;
};

int Consume(int n, const char* const*, const char* const* values, void* user) {
    auto* sink = static_cast<Sink*>(user);
    ++sink->rows;
    for (int i = 0; i < n; ++i) {
        if (values[i])
            sink->bytes += values[i][0];
    }
    return 1;
}

void BM_PartsDbQuery_Search200k(benchmark::State& state) {
    PartsDb db{};
    if (!OpenCatalogue(state, db)) {
        return;
    }
    // Both variants search once before the timing starts: the first search of a connection
    // fills its page cache (the adapter's is larger than SQLite's default, which costs page
    // faults once), and the comparison is of the searches an editor repeats.
    Sink warm;
    PartsDb_Query(&db, kFindSql, Consume, &warm);
    Sink sink;
    for (auto _ : state) {
        if (!PartsDb_Query(&db, kFindSql, Consume, &sink)) {
            state.SkipWithError(PartsDb_LastError(&db));
            break;
        }
    }
    state.counters["rows"] = double(sink.rows) / double(state.iterations());
    PartsDb_Close(&db);
}
BENCHMARK(BM_PartsDbQuery_Search200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteDirect_Search200k(benchmark::State& state) {
    bench::CatalogueHome& catalogue = Catalogue(false);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(catalogue.file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("open failed");
        return;
    }
    auto search = [db](Sink& sink) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kFindSql, -1, &st, nullptr);
        // As the adapter does: the names once for the result, the values row by row.
        const char* names[8];
        const char* values[8];
        for (int i = 0; i < 8; ++i) {
            names[i] = sqlite3_column_name(st, i);
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < 8; ++i) {
                values[i] = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            }
            Consume(8, names, values, &sink);
        }
        sqlite3_finalize(st);
    };
    Sink warm;
    search(warm);  // as above, before the timing starts
    Sink sink;
    for (auto _ : state) {
        search(sink);
    }
    state.counters["rows"] = double(sink.rows) / double(state.iterations());
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteDirect_Search200k)->Unit(benchmark::kMillisecond);

// The parts list's fill of every part: through the dialog's model (conversion of every value,
// rows appended as they come) against the bare query with a row procedure that does nothing.
int Nothing(int, const char* const*, const char* const*, void*) {
    return 1;
}

void BM_PartsList_BareQuery200k(benchmark::State& state) {
    PartsDb db{};
    if (!OpenCatalogue(state, db)) {
        return;
    }
    const std::string sql = PartsSelectStatement("");
    for (auto _ : state) {
        PartsDb_Query(&db, sql.c_str(), Nothing, nullptr);
    }
    PartsDb_Close(&db);
}
BENCHMARK(BM_PartsList_BareQuery200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartsList_FillModel200k(benchmark::State& state) {
    PartsDb db{};
    if (!OpenCatalogue(state, db)) {
        return;
    }
    PartsTableModel model;
    for (auto _ : state) {
        FillPartsList(&db, model, "");
    }
    state.counters["rows"] = model.rowCount();
    state.counters["model_MiB"] = double(model.rows().MemoryBytes()) / (1024.0 * 1024.0);
    PartsDb_Close(&db);
}
BENCHMARK(BM_PartsList_FillModel200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
