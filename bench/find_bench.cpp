// Find Part over a large catalogue, in a database file and on a PostgreSQL server of the run's
// own, each after kestrine-cli parts optimize's step: the search as the editor runs it (through
// the search index where there is one) against the plain statement of the same text, which reads
// every part. The catalogue holds 1,000,000 parts unless KES_FIND_BENCH_PARTS says otherwise.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "partsdb/parts_browser.h"
#include "partsdb/parts_schema.h"
#include "partsdb/parts_search.h"
#include "partsdb/partsdb.h"
#include "support/backends.h"
#include "support/fixtures.h"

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

// Part id, number, maker, name, category, description, lifecycle, pins, package, review.
template <typename Row>
void ForEachPart(int count, Row row) {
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
    const char* lifecycle[] = {"active", "active", "active", "nrnd", "obsolete"};
    char mpn[64], name[96];
    for (int i = 0; i < count; ++i) {
        const char* value = values[(i * 7) % 20];
        const char* package = packages[(i / 3) % 10];
        const bool resistor = i % 3 != 2;
        std::snprintf(mpn, sizeof mpn, "%s%07lld-%s", resistor ? "RC" : "CL",
                      (static_cast<long long>(i) * 7919) % 10'000'000, value);
        std::snprintf(name, sizeof name, "%s %s %s", resistor ? "Resistor" : "Capacitor", value,
                      package);
        row(i + 1, mpn, makers[i % 10], name, 1 + i % 12, "Thick film chip, general purpose",
            lifecycle[i % 5], 2 + (i % 4) * 2, package, "reviewed");
    }
}

constexpr char kColumns[] =
    "part_id, manufacturer_part_number, manufacturer, generic_name, category_id, "
    "part_description, lifecycle_status, total_pin_count, package_code, review_status";

// A home with the schema and the catalogue, made once per run, then optimized as
// kestrine-cli parts optimize does it.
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
    const std::string& problem() const { return problem_; }
    double optimizeSeconds() const { return optimizeSeconds_; }

  private:
    explicit Catalogue(bool onServer) {
        if (onServer) {
            server_ = std::make_unique<test::PrivateServer>();
            test::WriteText(dir_.File("server.conf"), server_->Conf());
        }
        PartsDb db{};
        PartsDb_Create(&db, home().c_str());
        for (const auto& list : {TableStatements(), IndexStatements(), InitialRowStatements()})
            for (const std::string& sql : list)
                PartsDb_Execute(&db, sql.c_str());
        PartsDb_Close(&db);
        onServer ? FillServer() : FillFile();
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

    void FillFile() {
        sqlite3* db = nullptr;
        sqlite3_open(file().c_str(), &db);
        sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            db,
            ("insert into parts(" + std::string(kColumns) + ") values(?,?,?,?,?,?,?,?,?,?);")
                .c_str(),
            -1, &insert, nullptr);
        ForEachPart(PartCount(), [&](int id, const char* mpn, const char* maker, const char* name,
                                     int category, const char* description, const char* lifecycle,
                                     int pins, const char* package, const char* review) {
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, mpn, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, maker, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 5, category);
            sqlite3_bind_text(insert, 6, description, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 7, lifecycle, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 8, pins);
            sqlite3_bind_text(insert, 9, package, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 10, review, -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        });
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // The same rows through the server's bulk copy.
    void FillServer() {
        PGconn* c = PQconnectdb((server_->Conf() + " dbname=default").c_str());
        PQclear(PQexec(c, ("copy parts(" + std::string(kColumns) + ") from stdin;").c_str()));
        std::string chunk;
        ForEachPart(PartCount(), [&](int id, const char* mpn, const char* maker, const char* name,
                                     int category, const char* description, const char* lifecycle,
                                     int pins, const char* package, const char* review) {
            char line[512];
            std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t%d\t%s\t%s\t%d\t%s\t%s\n", id, mpn,
                          maker, name, category, description, lifecycle, pins, package, review);
            chunk += line;
            if (chunk.size() > (1 << 20)) {
                PQputCopyData(c, chunk.data(), int(chunk.size()));
                chunk.clear();
            }
        });
        PQputCopyData(c, chunk.data(), int(chunk.size()));
        PQputCopyEnd(c, nullptr);
        PQclear(PQgetResult(c));
        PQfinish(c);
    }

    test::TempDir dir_;
    std::unique_ptr<test::PrivateServer> server_;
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
