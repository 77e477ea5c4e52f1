// List Parts of a million parts, in a database file and on a PostgreSQL server of the run's own:
// the time of the fill of the list record, and the memory it takes. Each listing runs in a
// child process of its own, whose peak resident size (from wait4) is set beside the bytes the
// list's rows hold, so that the engine's share (its caches, the rows it holds on their way) is
// the difference.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "partsdb/parts_browser.h"
#include "partsdb/parts_schema.h"
#include "partsdb/partsdb.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace {

using namespace kes;

constexpr int kParts = 1'000'000;

// The columns of a part that the list shows, and a description beside them, as a catalogue
// holds them.
template <typename Row>
void ForEachPart(Row row) {
    const char* makers[] = {"Yageo", "Vishay", "Panasonic",         "Murata",
                            "TDK",   "KEMET",  "Texas Instruments", "Analog Devices"};
    const char* packages[] = {"0402", "0603", "0805", "SOT-23", "SOIC-8", "QFN-32", "TO-220"};
    const char* lifecycle[] = {"active", "active", "nrnd", "obsolete"};
    char mpn[64], name[96];
    for (int i = 0; i < kParts; ++i) {
        const char* package = packages[i % 7];
        std::snprintf(mpn, sizeof mpn, "LP%07lld-%d", (i * 7919LL) % 10'000'000, i % 10);
        std::snprintf(name, sizeof name, "Listed part %d in %s", i, package);
        row(i + 1, mpn, makers[i % 8], name, 1 + i % 12, lifecycle[i % 4], 2 + i % 40, package);
    }
}

// A home with the schema and a million parts, made once per run.
class Catalogue {
  public:
    static Catalogue& Get(bool onServer) {
        static Catalogue file(false);
        if (!onServer) {
            return file;
        }
        static Catalogue server(true);
        return server;
    }
    std::string home() const { return dir_.path(); }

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
        // In a child, so that the filling's memory stays out of the listings' children.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            onServer ? FillServer() : FillFile();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    void FillFile() {
        sqlite3* db = nullptr;
        sqlite3_open(dir_.File("default.sqlite3").c_str(), &db);
        // One large transaction: a cache that holds it, and no log beside the file.
        sqlite3_exec(db,
                     "pragma journal_mode = delete; pragma synchronous = off; "
                     "pragma cache_size = -1048576; begin;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into parts(part_id, manufacturer_part_number, manufacturer, "
                           "generic_name, category_id, lifecycle_status, total_pin_count, "
                           "package_code, review_status) values(?,?,?,?,?,?,?,?,'reviewed');",
                           -1, &insert, nullptr);
        ForEachPart([&](int id, const char* mpn, const char* maker, const char* name, int category,
                        const char* lifecycle, int pins, const char* package) {
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, mpn, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, maker, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 5, category);
            sqlite3_bind_text(insert, 6, lifecycle, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 7, pins);
            sqlite3_bind_text(insert, 8, package, -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        });
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    void FillServer() {
        PGconn* c = PQconnectdb((server_->Conf() + " dbname=default").c_str());
        PQclear(PQexec(c,
                       "copy parts(part_id, manufacturer_part_number, manufacturer, "
                       "generic_name, category_id, lifecycle_status, total_pin_count, "
                       "package_code, review_status) from stdin;"));
        std::string chunk;
        ForEachPart([&](int id, const char* mpn, const char* maker, const char* name, int category,
                        const char* lifecycle, int pins, const char* package) {
            char line[256];
            std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t%d\t%s\t%d\t%s\treviewed\n", id, mpn,
                          maker, name, category, lifecycle, pins, package);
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
    const std::string home = Catalogue::Get(onServer).home();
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
    if (!PartsDb_Open(&db, Catalogue::Get(onServer).home().c_str())) {
        state.SkipWithError(PartsDb_LastError(&db));
        return;
    }
    ListRecord list;
    for (auto _ : state) {
        SearchParts(&db, list, u"part 4242");
    }
    state.counters["rows"] = list.rows().Count();
    PartsDb_Close(&db);
}
BENCHMARK(BM_FindParts_Million)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
