/*
 * Generates the same catalogue rows every time and loads them into a temporary home, either as a
 * SQLite file or on a private PostgreSQL server. The constructor creates the schema through
 * PartsDb and then forks a child to load count rows. The child loads the file with prepared
 * inserts in one transaction, or loads the server with COPY followed by analyze. Both fillers take
 * their rows from ForEachCataloguePart and name the columns from kColumns.
 */
#include "catalogue.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "partsdb/parts_schema.h"
#include "partsdb/partsdb.h"

namespace kes::bench {
namespace {

// This column order must match the bind indexes 1 to 12 in FillFile and the field order of
// FillServer's tab-separated line.
constexpr char kColumns[] =
    "part_id, manufacturer_part_number, manufacturer, generic_name, category_id, revision, "
    "part_description, lifecycle_status, unit_count, total_pin_count, package_code, "
    "review_status";

}  // namespace

// Each field cycles with its own period in i. For i = 5: value 510R, package 0603, a capacitor (5
// % 3 == 2), number (5 * 7919) % 10^7 = 39595, giving CL0039595-510R. The maker is KEMET, the
// category 6, the pins 4 and the id 6.
void ForEachCataloguePart(int count, const std::function<void(const CataloguePart&)>& row) {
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
    // mpn and name are rewritten for every row, so their pointers stay valid only during each row
    // callback.
    char mpn[64], name[96];
    for (int i = 0; i < count; ++i) {
        const char* value = values[(i * 7) % 20];
        const char* package = packages[(i / 3) % 10];
        const bool resistor = i % 3 != 2;
        std::snprintf(mpn, sizeof mpn, "%s%07lld-%s", resistor ? "RC" : "CL",
                      (static_cast<long long>(i) * 7919) % 10'000'000, value);
        std::snprintf(name, sizeof name, "%s %s %s", resistor ? "Resistor" : "Capacitor", value,
                      package);
        row({i + 1, mpn, makers[i % 10], name, 1 + i % 12, "A", "Thick film chip, general purpose",
             lifecycle[i % 5], 1, 2 + (i % 4) * 2, package, "reviewed"});
    }
}

CatalogueHome::CatalogueHome(bool onServer, int count, bool initialRows) {
    if (onServer) {
        server_ = std::make_unique<test::PrivateServer>();
        test::WriteText(dir_.File("server.conf"), server_->Conf());
    }
    PartsDb db{};
    PartsDb_Create(&db, home().c_str());
    auto lists = {TableStatements(), IndexStatements()};
    for (const auto& list : lists)
        for (const std::string& sql : list)
            PartsDb_Execute(&db, sql.c_str());
    if (initialRows) {
        for (const std::string& sql : InitialRowStatements())
            PartsDb_Execute(&db, sql.c_str());
    }
    PartsDb_Close(&db);
    // All stdio buffers are flushed before the fork, so pending output is not written twice by
    // parent and child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit ends the child without unwinding, so it never runs destructors for the TempDir and
        // server it shares with the parent.
        onServer ? FillServer(count) : FillFile(count);
        ::_exit(0);
    }
    // The parent blocks until loading ends; the child's exit status is not checked.
    int status = 0;
    ::waitpid(child, &status, 0);
}

void CatalogueHome::FillFile(int count) const {
    sqlite3* db = nullptr;
    sqlite3_open(file().c_str(), &db);
    // One large transaction: a cache that holds it, and no log beside the file.
    sqlite3_exec(db,
                 "pragma journal_mode = delete; pragma synchronous = off; "
                 "pragma cache_size = -1048576; begin;",
                 nullptr, nullptr, nullptr);
    std::string sql = "insert into parts(";
    sql += kColumns;
    sql += ") values(?,?,?,?,?,?,?,?,?,?,?,?);";
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
    ForEachCataloguePart(count, [&](const CataloguePart& p) {
        sqlite3_bind_int(insert, 1, p.id);
        // mpn and name are bound as transient copies because their buffers change on the next row;
        // the other texts are literals and are bound as static.
        sqlite3_bind_text(insert, 2, p.mpn, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, p.maker, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, p.name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 5, p.category);
        sqlite3_bind_text(insert, 6, p.revision, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, p.description, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, p.lifecycle, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 9, p.units);
        sqlite3_bind_int(insert, 10, p.pins);
        sqlite3_bind_text(insert, 11, p.package, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 12, p.review, -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // Resetting the statement lets it run again for the next row; the next row's binds replace
        // every parameter.
        sqlite3_reset(insert);
    });
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The same rows through the server's bulk copy, then fresh statistics for its planner.
void CatalogueHome::FillServer(int count) const {
    std::string conninfo = server_->Conf();
    conninfo += " dbname=default";
    PGconn* c = PQconnectdb(conninfo.c_str());
    std::string copy = "copy parts(";
    copy += kColumns;
    copy += ") from stdin;";
    // COPY FROM STDIN switches the connection to copy-in mode for the PQputCopyData calls that
    // follow.
    PQclear(PQexec(c, copy.c_str()));
    std::string chunk;
    ForEachCataloguePart(count, [&](const CataloguePart& p) {
        char line[512];
        std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t%d\t%s\t%s\t%s\t%d\t%d\t%s\t%s\n", p.id,
                      p.mpn, p.maker, p.name, p.category, p.revision, p.description, p.lifecycle,
                      p.units, p.pins, p.package, p.review);
        chunk += line;
        // Data goes out whenever the buffer passes 1 MiB, keeping it bounded; the remainder,
        // possibly empty, is sent after the loop.
        if (chunk.size() > (1 << 20)) {
            PQputCopyData(c, chunk.data(), int(chunk.size()));
            chunk.clear();
        }
    });
    PQputCopyData(c, chunk.data(), int(chunk.size()));
    PQputCopyEnd(c, nullptr);
    // After PQputCopyEnd, PQgetResult collects the COPY's final result.
    PQclear(PQgetResult(c));
    PQclear(PQexec(c, "analyze parts;"));
    PQfinish(c);
}

}  // namespace kes::bench
