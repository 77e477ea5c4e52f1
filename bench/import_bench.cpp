// Importing a million generated parts through kestrine-cli, into a database file and into a
// PostgreSQL server of the run's own, next to the floor of each: the same rows of the same three
// tables (parts, their staging records, their provenance) written straight through SQLite's
// prepared statements in one transaction, and through the server's bulk copy. The import runs
// as a child process, so its peak memory is its own (ru_maxrss from wait4).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue.h"
#include "partsdb/parts_schema.h"
#include "partsdb/partsdb.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace {

using namespace kes;

constexpr int kFile = 0, kServer = 1;

// One generated part: the values of its CSV record, and the rows an import of it writes.
struct Part {
    char mpn[32], name[48], category[24], description[64], pins[8], length[8], width[8], height[8],
        url[48], record[24], staged[320], line[24], id[12], categoryId[8], hash[65];
    const char* maker;
    const char* package;
};

void MakePart(int i, Part& p) {
    static const char* makers[] = {"Yageo",
                                   "Vishay",
                                   "Panasonic",
                                   "Murata",
                                   "TDK",
                                   "KEMET",
                                   "Texas Instruments",
                                   "Analog Devices",
                                   "Microchip",
                                   "STMicroelectronics"};
    static const char* packages[] = {"0402",   "0603",     "0805",   "1206",   "SOT-23",
                                     "SOIC-8", "TSSOP-20", "QFN-32", "DIP-14", "TO-220"};
    static const char* values[] = {"10k",  "4k7", "100R", "1M",   "22k",
                                   "330R", "2k2", "47k",  "100n", "10u"};
    const char* value = values[i % 10];
    p.maker = makers[i % 10];
    p.package = packages[(i / 3) % 10];
    std::snprintf(p.mpn, sizeof p.mpn, "RC%07d-%s", i, value);
    std::snprintf(p.name, sizeof p.name, "Resistor %s %s", value, p.package);
    std::snprintf(p.category, sizeof p.category, "Resistors %d", i % 40);
    std::snprintf(p.categoryId, sizeof p.categoryId, "%d", 1 + i % 40);
    std::snprintf(p.description, sizeof p.description,
                  "Thick film chip resistor, %s, 1%%, general purpose", value);
    std::snprintf(p.pins, sizeof p.pins, "%d", 2 + i % 30);
    std::snprintf(p.length, sizeof p.length, "%d", 1000 + i % 900);
    std::snprintf(p.width, sizeof p.width, "%d", 500 + i % 400);
    std::snprintf(p.height, sizeof p.height, "%d", 300 + i % 100);
    std::snprintf(p.url, sizeof p.url, "https://example.com/ds/%d.pdf", i);
    std::snprintf(p.record, sizeof p.record, "REC-%d", i);
    std::snprintf(p.staged, sizeof p.staged, "%s|%s|%s|%s|A|%s|active|1|%s|%s|%s|%s|%s|%s|%s",
                  p.mpn, p.maker, p.name, p.category, p.description, p.pins, p.length, p.width,
                  p.height, p.package, p.url, p.record);
    p.staged[255] = 0;  // the staging table keeps 255 characters of it
    std::snprintf(p.line, sizeof p.line, "line %d", i + 2);
    std::snprintf(p.id, sizeof p.id, "%d", i + 1);
    std::snprintf(p.hash, sizeof p.hash, "%064x", unsigned(i) * 2654435761u);
}

// The import file of parts records, written once per size and kept for the run.
const std::string& Csv(int parts) {
    static test::TempDir dir;
    static std::map<int, std::string> files;
    auto& path = files[parts];
    if (path.empty()) {
        path = dir.File("parts" + std::to_string(parts) + ".csv");
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fputs(
            "manufacturer_part_number,manufacturer,generic_name,category,revision,"
            "part_description,lifecycle_status,unit_count,total_pin_count,body_length_um,"
            "body_width_um,body_height_um,package_code,datasheet_url,source_record_id\n",
            out);
        Part p;
        for (int i = 0; i < parts; ++i) {
            MakePart(i, p);
            std::fprintf(out, "%s,%s,%s,%s,A,\"%s\",active,1,%s,%s,%s,%s,%s,%s,%s\n", p.mpn,
                         p.maker, p.name, p.category, p.description, p.pins, p.length, p.width,
                         p.height, p.package, p.url, p.record);
        }
        std::fclose(out);
    }
    return path;
}

// The run's own server, started on first use.
test::PrivateServer& Server() {
    static test::PrivateServer server;
    return server;
}

// A home with the parts schema: a folder for a database file, or a schema of its own on the
// run's server (its server.conf puts it first on the search path).
class Home {
  public:
    explicit Home(int backend) {
        if (backend == kServer) {
            static int count = 0;
            schema_ = "bench" + std::to_string(::getpid()) + "_" + std::to_string(++count);
            Admin("create schema " + schema_ + ";");
            test::WriteText(dir_.File("server.conf"), Conf());
        }
        PartsDb db{};
        PartsDb_Create(&db, dir_.path().c_str());
        for (const auto& list : {TableStatements(), IndexStatements(), InitialRowStatements()})
            for (const std::string& sql : list)
                PartsDb_Execute(&db, sql.c_str());
        PartsDb_Close(&db);
    }
    const std::string& path() const { return dir_.path(); }
    std::string file() const { return dir_.File("default.sqlite3"); }
    std::string Conf() const {
        std::string conf = Server().Conf();
        conf.pop_back();  // its line end
        return conf + " options='-c search_path=" + schema_ + "'";
    }
    PGconn* Connect() const { return PQconnectdb((Conf() + " dbname=default").c_str()); }

  private:
    static void Admin(const std::string& sql) {
        PGconn* c = PQconnectdb((Server().Conf() + " dbname=default").c_str());
        PQclear(PQexec(c, sql.c_str()));
        PQfinish(c);
    }
    test::TempDir dir_;
    std::string schema_;
};

// What a child used: its peak resident memory in KiB (-1 when it failed) and its processor time,
// which a machine shared with other work measures better than the wall clock.
struct ChildUsage {
    long peakKib = -1;
    double cpuSeconds = 0;
};

// Runs kestrine-cli with args, its output thrown away.
ChildUsage RunCli(const std::vector<std::string>& args) {
    const std::string program = std::string(KES_BIN_DIR) + "/kestrine-cli";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

void Label(benchmark::State& state) {
    state.SetLabel(state.range(0) == kServer ? "server" : "file");
}

void Rate(benchmark::State& state) {
    state.counters["parts_per_s"] = benchmark::Counter(
        double(state.range(1)) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// kestrine-cli parts import of the generated file into a fresh home: wall time, and the
// importer's peak memory (compare the million with the hundred thousand).
void BM_CliImport(benchmark::State& state) {
    Label(state);
    const std::string& csv = Csv(int(state.range(1)));
    ChildUsage usage;
    Home home(int(state.range(0)));  // one iteration: the home is made outside the timing
    for (auto _ : state) {
        usage = RunCli({"parts", "import", csv, "--home", home.path(), "--source", "bench"});
        if (usage.peakKib < 0) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.counters["peak_MiB"] = double(usage.peakKib) / 1024.0;
    state.counters["cli_cpu_s"] = usage.cpuSeconds;
    Rate(state);
}
BENCHMARK(BM_CliImport)
    ->ArgsProduct({{kFile, kServer}, {100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// kestrine-cli parts import of two new parts into a home of a million: the duplicate rule looks
// up the two records' keys, so the whole process should cost about what it costs on an empty
// home. The home is filled once per backend with its parts stored straight, as a database made
// before the key table; the first import, outside the timing, keys them (keying_cpu_s).
void BM_CliImportTwoIntoMillion(benchmark::State& state) {
    Label(state);
    constexpr int kParts = 1'000'000;
    bench::CatalogueHome home(state.range(0) == kServer, kParts, true);
    {
        PartsDb db{};
        PartsDb_Open(&db, home.home().c_str());
        PartsDb_Execute(&db, ("update id_sequences set next_id = " + std::to_string(kParts + 1) +
                              " where sequence_name = 'part';")
                                 .c_str());
        PartsDb_Close(&db);
    }
    test::TempDir dir;
    int round = 0;
    auto twoParts = [&] {
        const std::string path = dir.File("two" + std::to_string(round) + ".csv");
        test::WriteText(path, "manufacturer_part_number,manufacturer\nNEW-" +
                                  std::to_string(round) + "-A,Acme\nnew-" + std::to_string(round) +
                                  "-b,ACME\n");
        ++round;
        return path;
    };
    const ChildUsage keying =
        RunCli({"parts", "import", twoParts(), "--home", home.home(), "--source", "bench"});
    if (keying.peakKib < 0) {
        state.SkipWithError("the first import failed");
        return;
    }
    ChildUsage usage;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string csv = twoParts();
        state.ResumeTiming();
        usage = RunCli({"parts", "import", csv, "--home", home.home(), "--source", "bench"});
        if (usage.peakKib < 0) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.counters["cli_cpu_s"] = usage.cpuSeconds;
    state.counters["peak_MiB"] = double(usage.peakKib) / 1024.0;
    state.counters["keying_cpu_s"] = keying.cpuSeconds;
}
BENCHMARK(BM_CliImportTwoIntoMillion)
    ->Arg(kFile)
    ->Arg(kServer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The floor on a file: the same rows straight through SQLite, prepared inserts in one
// transaction, into the same schema.
void BM_FloorSqliteInsert(benchmark::State& state) {
    state.SetLabel("file");
    const int parts = int(state.range(1));
    Home home(kFile);
    sqlite3* db = nullptr;
    sqlite3_open(home.file().c_str(), &db);
    // The engine's own settings: write-ahead log, the same page cache.
    sqlite3_exec(db,
                 "pragma journal_mode = wal; pragma mmap_size = 0; pragma cache_size = -131072;",
                 nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr, *stage = nullptr, *provenance = nullptr;
        sqlite3_prepare_v2(db, "insert into parts values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);", -1,
                           &insert, nullptr);
        sqlite3_prepare_v2(db, "insert into import_staging values(?,?,?,?,?,?,?,?,?,?);", -1,
                           &stage, nullptr);
        sqlite3_prepare_v2(db, "insert into part_provenance values(?,?,?,?,?,?,?,?,?,?);", -1,
                           &provenance, nullptr);
        auto bind = [](sqlite3_stmt* s, std::initializer_list<const char*> values) {
            int i = 0;
            for (const char* v : values) {
                ++i;
                v ? sqlite3_bind_text(s, i, v, -1, SQLITE_STATIC) : sqlite3_bind_null(s, i);
            }
            sqlite3_step(s);
            sqlite3_reset(s);
        };
        Part p;
        for (int i = 0; i < parts; ++i) {
            MakePart(i, p);
            bind(insert,
                 {p.id, p.mpn, p.maker, p.name, p.categoryId, "A", p.description, "active", "1",
                  p.pins, p.length, p.width, p.height, p.package, p.url, "unreviewed"});
            bind(stage, {p.id, "1", p.record, p.mpn, p.maker, p.category, p.staged, p.hash,
                         "accepted", p.line});
            bind(provenance, {p.id, p.id, "1", "record", p.record, nullptr, "parts.csv",
                              "2026-12-14T00:00:00Z", p.hash, "unreviewed"});
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(stage);
        sqlite3_finalize(provenance);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    Rate(state);
}
BENCHMARK(BM_FloorSqliteInsert)
    ->ArgsProduct({{kFile}, {100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The floor on the server: the same rows through the bulk copy into the same three tables with
// their indexes, in one transaction.
void BM_FloorServerCopy(benchmark::State& state) {
    state.SetLabel("server");
    const int parts = int(state.range(1));
    Home home(kServer);
    PGconn* c = home.Connect();
    for (auto _ : state) {
        PQclear(PQexec(c, "begin"));
        bool ok = true;
        std::string error;
        for (const char* table : {"parts", "import_staging", "part_provenance"}) {
            PQclear(PQexec(c, (std::string("copy ") + table + " from stdin").c_str()));
            std::string chunk;
            Part p;
            char row[1024];
            for (int i = 0; i < parts; ++i) {
                MakePart(i, p);
                if (std::string_view(table) == "parts") {
                    std::snprintf(row, sizeof row,
                                  "%s\t%s\t%s\t%s\t%s\tA\t%s\tactive\t1\t%s\t%s\t%s\t%s\t%s\t%s\t"
                                  "unreviewed\n",
                                  p.id, p.mpn, p.maker, p.name, p.categoryId, p.description, p.pins,
                                  p.length, p.width, p.height, p.package, p.url);
                } else if (std::string_view(table) == "import_staging") {
                    std::snprintf(row, sizeof row, "%s\t1\t%s\t%s\t%s\t%s\t%s\t%s\taccepted\t%s\n",
                                  p.id, p.record, p.mpn, p.maker, p.category, p.staged, p.hash,
                                  p.line);
                } else {
                    std::snprintf(row, sizeof row,
                                  "%s\t%s\t1\trecord\t%s\t\\N\tparts.csv\t2026-12-14T00:00:00Z\t%s"
                                  "\tunreviewed\n",
                                  p.id, p.id, p.record, p.hash);
                }
                chunk += row;
                if (chunk.size() > (256 << 10)) {
                    PQputCopyData(c, chunk.data(), int(chunk.size()));
                    chunk.clear();
                }
            }
            PQputCopyData(c, chunk.data(), int(chunk.size()));
            PQputCopyEnd(c, nullptr);
            while (PGresult* r = PQgetResult(c)) {
                if (ok && PQresultStatus(r) != PGRES_COMMAND_OK) {
                    ok = false;
                    error = PQresultErrorMessage(r);
                }
                PQclear(r);
            }
        }
        PQclear(PQexec(c, "commit"));
        if (!ok) {
            state.SkipWithError(("the copy failed: " + error).c_str());
            break;
        }
    }
    PQfinish(c);
    Rate(state);
}
BENCHMARK(BM_FloorServerCopy)
    ->ArgsProduct({{kServer}, {100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
