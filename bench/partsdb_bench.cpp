// The parts search and list over a large catalogue, in a database file and on a PostgreSQL
// server of the run's own, through the adapter; and straight through SQLite on the same file,
// so that the adapter's cost is the difference.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "partsdb/parts_browser.h"
#include "partsdb/parts_schema.h"
#include "partsdb/partsdb.h"
#include "qt/parts_dialogs.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace {

using namespace kes;

// The find statement of the parts browser for the search text "10k".
constexpr const char* kFindSql =
    "select manufacturer_part_number,manufacturer,generic_name,category_id,package_code,"
    "total_pin_count,lifecycle_status,review_status from parts where manufacturer_part_number "
    "like '%10k%' or manufacturer like '%10k%' or generic_name like '%10k%' or package_code like "
    "'%10k%' order by manufacturer_part_number;";

constexpr int kParts = 200'000;

// The rows of a plausible catalogue: part id, number, maker, name, category, revision,
// description, lifecycle, units, pins, package, review.
template <typename Row>
void ForEachPart(Row row) {
    const char* makers[] = {"Yageo",
                            "Vishay",
                            "Panasonic",
                            "Murata",
                            "TDK",
                            "KEMET",
                            "Texas Instruments",
                            "Analog Devices",
                            "Microchip",
                            "STMicroelectronics"};
    const char* packages[] = {"0402",   "0603",     "0805",   "1206",   "SOT-23",
                              "SOIC-8", "TSSOP-20", "QFN-32", "DIP-14", "TO-220"};
    const char* values[] = {"10k", "4k7",  "100R", "1M",  "22k",  "330R", "2k2",
                            "47k", "100n", "10u",  "1u",  "220p", "68k",  "15k",
                            "1k",  "510R", "3k3",  "82k", "12k",  "6k8"};
    const char* lifecycle[] = {"Active", "Active", "Active", "NRND", "Obsolete"};
    char mpn[64], name[96];
    for (int i = 0; i < kParts; ++i) {
        const char* value = values[(i * 7) % 20];
        const char* package = packages[(i / 3) % 10];
        bool resistor = i % 3 != 2;
        std::snprintf(mpn, sizeof mpn, "%s%06d-%s", resistor ? "RC" : "CL", (i * 7919) % 1000000,
                      value);
        std::snprintf(name, sizeof name, "%s %s %s", resistor ? "Resistor" : "Capacitor", value,
                      package);
        row(i + 1, mpn, makers[i % 10], name, 1 + i % 12, "A", "Thick film chip, general purpose",
            lifecycle[i % 5], 1, 2 + (i % 4) * 2, package, "reviewed");
    }
}

// A home with the full schema and 200,000 parts, made once per run: a database file, or the
// database "default" on a server of the run's own.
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
    std::string home() const { return dir_.path(); }
    std::string file() const { return dir_.File("default.sqlite3"); }

  private:
    explicit Catalogue(bool onServer) {
        if (onServer) {
            server_ = std::make_unique<test::PrivateServer>();
            test::WriteText(dir_.File("server.conf"), server_->Conf());
        }
        PartsDb db{};
        PartsDb_Create(&db, home().c_str());
        for (const auto& list : {TableStatements(), IndexStatements()})
            for (const std::string& sql : list)
                PartsDb_Execute(&db, sql.c_str());
        PartsDb_Close(&db);
        onServer ? FillServer() : FillFile();
    }

    void FillFile() {
        sqlite3* db = nullptr;
        sqlite3_open(file().c_str(), &db);
        sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into parts(part_id, manufacturer_part_number, manufacturer, "
                           "generic_name, category_id, revision, part_description, "
                           "lifecycle_status, unit_count, total_pin_count, package_code, "
                           "review_status) values(?,?,?,?,?,?,?,?,?,?,?,?);",
                           -1, &insert, nullptr);
        ForEachPart([&](int id, const char* mpn, const char* maker, const char* name, int category,
                        const char* revision, const char* description, const char* lifecycle,
                        int units, int pins, const char* package, const char* review) {
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, mpn, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, maker, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 5, category);
            sqlite3_bind_text(insert, 6, revision, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 7, description, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 8, lifecycle, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 9, units);
            sqlite3_bind_int(insert, 10, pins);
            sqlite3_bind_text(insert, 11, package, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 12, review, -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        });
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // The same rows through the server's bulk copy, then fresh statistics for its planner.
    void FillServer() {
        PGconn* c = PQconnectdb((server_->Conf() + " dbname=default").c_str());
        PQclear(PQexec(c,
                       "copy parts(part_id, manufacturer_part_number, manufacturer, "
                       "generic_name, category_id, revision, part_description, "
                       "lifecycle_status, unit_count, total_pin_count, package_code, "
                       "review_status) from stdin;"));
        std::string chunk;
        ForEachPart([&](int id, const char* mpn, const char* maker, const char* name, int category,
                        const char* revision, const char* description, const char* lifecycle,
                        int units, int pins, const char* package, const char* review) {
            char line[512];
            std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t%d\t%s\t%s\t%s\t%d\t%d\t%s\t%s\n", id,
                          mpn, maker, name, category, revision, description, lifecycle, units, pins,
                          package, review);
            chunk += line;
            if (chunk.size() > (1 << 20)) {
                PQputCopyData(c, chunk.data(), int(chunk.size()));
                chunk.clear();
            }
        });
        PQputCopyData(c, chunk.data(), int(chunk.size()));
        PQputCopyEnd(c, nullptr);
        PQclear(PQgetResult(c));
        PQclear(PQexec(c, "analyze;"));
        PQfinish(c);
    }

    test::TempDir dir_;
    std::unique_ptr<test::PrivateServer> server_;
};

// Opens the catalogue that the benchmark's argument names (0: the file, 1: the server); false
// after telling the benchmark why not.
bool OpenCatalogue(benchmark::State& state, PartsDb& db) {
    state.SetLabel(state.range(0) ? "server" : "file");
    Catalogue& catalogue = state.range(0) ? Catalogue::Server() : Catalogue::File();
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
    Catalogue& catalogue = Catalogue::File();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(catalogue.file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("open failed");
        return;
    }
    Sink sink;
    const char* values[8];
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kFindSql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < 8; ++i) {
                sqlite3_column_name(st, i);
                values[i] = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            }
            Consume(8, nullptr, values, &sink);
        }
        sqlite3_finalize(st);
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
