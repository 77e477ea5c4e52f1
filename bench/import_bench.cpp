// Importing generated parts through the importer (validation, staging, provenance, one
// transaction) next to inserting the same rows with plain prepared SQLite statements, in the same
// run; and the importer's peak memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "partsdb/parts_import.h"
#include "partsdb/parts_schema.h"
#include "support/fixtures.h"

namespace {

using namespace kes;

std::string GeneratedCsv(int parts) {
    static const char* makers[] = {"Yageo", "Vishay", "Murata", "TDK", "Texas Instruments"};
    std::string csv =
        "manufacturer_part_number,manufacturer,generic_name,category,"
        "lifecycle_status,total_pin_count,package_code\n";
    char line[160];
    for (int i = 0; i < parts; ++i) {
        std::snprintf(line, sizeof line,
                      "GP%07d-%d,%s,Generated part %d,Category %d,active,%d,P%d\n", i, i % 7,
                      makers[i % 5], i, i % 40, 2 + i % 30, i % 50);
        csv += line;
    }
    return csv;
}

void MakeSchema(PartsDb& db) {
    for (const auto& list : {TableStatements(), IndexStatements(), InitialRowStatements()})
        for (const std::string& sql : list)
            PartsDb_Execute(&db, sql.c_str());
}

long PeakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ImportParts(benchmark::State& state) {
    const std::string csv = GeneratedCsv(int(state.range(0)));
    const long before = PeakKib();
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir home;
        PartsDb db{};
        PartsDb_Create(&db, home.path().c_str());
        MakeSchema(db);
        state.ResumeTiming();
        const ImportReport r = ImportParts(db, csv, ImportOptions{});
        if (!r.ran || r.accepted != state.range(0)) {
            state.SkipWithError(r.error.c_str());
        }
        state.PauseTiming();
        PartsDb_Close(&db);
        state.ResumeTiming();
    }
    state.counters["parts_per_s"] = benchmark::Counter(
        double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_growth_MiB"] = double(PeakKib() - before) / 1024.0;
}
BENCHMARK(BM_ImportParts)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same rows (the part, its staging record and its provenance) with prepared statements in
// one transaction: the floor of what any import writing them costs.
void BM_PlainSqliteInsert(benchmark::State& state) {
    const int parts = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir home;
        sqlite3* db = nullptr;
        sqlite3_open(home.File("default.sqlite3").c_str(), &db);
        for (const auto& list : {TableStatements(), IndexStatements(), InitialRowStatements()})
            for (const std::string& sql : list)
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into parts(part_id, manufacturer_part_number, manufacturer, "
                           "generic_name, category_id, lifecycle_status, total_pin_count, "
                           "package_code, review_status) values(?,?,?,?,?,?,?,?,?);",
                           -1, &insert, nullptr);
        sqlite3_stmt* stage = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into import_staging values(?,1,null,?,?,?,?,?,'accepted',?);",
                           -1, &stage, nullptr);
        sqlite3_stmt* provenance = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into part_provenance values(?,?,1,'record',null,null,null,"
                           "'2026-01-01T00:00:00Z',?,'unreviewed');",
                           -1, &provenance, nullptr);
        char mpn[32], name[48], category[24], record[160], line[24];
        static const char* makers[] = {"Yageo", "Vishay", "Murata", "TDK", "Texas Instruments"};
        const std::string hash(64, 'a');
        for (int i = 0; i < parts; ++i) {
            std::snprintf(category, sizeof category, "Category %d", i % 40);
            std::snprintf(record, sizeof record, "GP%07d-%d|%s|Generated part %d|Category %d", i,
                          i % 7, makers[i % 5], i, i % 40);
            std::snprintf(line, sizeof line, "line %d", i + 2);
            std::snprintf(mpn, sizeof mpn, "GP%07d-%d", i, i % 7);
            std::snprintf(name, sizeof name, "Generated part %d", i);
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, mpn, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, makers[i % 5], -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 5, 1 + i % 40);
            sqlite3_bind_text(insert, 6, "active", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 7, 2 + i % 30);
            sqlite3_bind_text(insert, 8, "P", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 9, "unreviewed", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_bind_int(stage, 1, i + 1);
            sqlite3_bind_text(stage, 2, mpn, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stage, 3, makers[i % 5], -1, SQLITE_STATIC);
            sqlite3_bind_text(stage, 4, category, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stage, 5, record, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stage, 6, hash.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(stage, 7, line, -1, SQLITE_TRANSIENT);
            sqlite3_step(stage);
            sqlite3_reset(stage);
            sqlite3_bind_int(provenance, 1, i + 1);
            sqlite3_bind_int(provenance, 2, i + 1);
            sqlite3_bind_text(provenance, 3, hash.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(provenance);
            sqlite3_reset(provenance);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(stage);
        sqlite3_finalize(provenance);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["parts_per_s"] =
        benchmark::Counter(double(parts) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSqliteInsert)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
