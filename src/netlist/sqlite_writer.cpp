/*
 * Builds the netlist as an SQLite database held in memory and hands back the database file's
 * bytes. SqliteNetlist has Builder open the database, create the schema, set user_version and
 * begin one transaction. It then inserts every net, and for each component its row, its symbol's
 * pins and each connected pin's connection, so each row's referenced ids already exist. It commits
 * and serializes. Builder owns the connection and turns any failing SQLite call into the error
 * text, and Statement finalizes each prepared insert when it leaves scope.
 */
#include "netlist/sqlite_writer.h"

#include <sqlite3.h>

#include <memory>

#include "netlist/names.h"
#include "platform/platform.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

// The schema's version, kept in the file's user_version: scripts can tell what they read.
constexpr int kSchemaVersion = 1;

// The pins key (component_id, number) means a symbol with two pins of the same number fails its
// insert and ends the whole export. The connections key (component_id, pin) gives each pin at most
// one net.
constexpr const char* kSchema = R"sql(
CREATE TABLE components (
    id INTEGER PRIMARY KEY,
    ref TEXT NOT NULL,
    symbol TEXT NOT NULL,
    symbol_kind INTEGER NOT NULL,
    value TEXT NOT NULL,
    page_id INTEGER NOT NULL,
    page TEXT NOT NULL,
    x INTEGER NOT NULL,
    y INTEGER NOT NULL,
    rotation INTEGER NOT NULL
);
CREATE TABLE nets (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    ground INTEGER NOT NULL
);
CREATE TABLE pins (
    component_id INTEGER NOT NULL REFERENCES components(id),
    number TEXT NOT NULL,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    x INTEGER NOT NULL,
    y INTEGER NOT NULL,
    PRIMARY KEY (component_id, number)
);
CREATE TABLE connections (
    net_id INTEGER NOT NULL REFERENCES nets(id),
    component_id INTEGER NOT NULL,
    pin TEXT NOT NULL,
    PRIMARY KEY (component_id, pin),
    FOREIGN KEY (component_id, pin) REFERENCES pins(component_id, number)
);
CREATE INDEX components_ref ON components(ref);
CREATE INDEX nets_name ON nets(name);
CREATE INDEX connections_net ON connections(net_id);
)sql";

// Text for the pins.kind column; a value outside the listed kinds falls back to "passive".
const char* KindName(PinKind kind) {
    switch (kind) {
        case PinKind::Passive:
            return "passive";
        case PinKind::Input:
            return "input";
        case PinKind::Output:
            return "output";
        case PinKind::PowerOutput:
            return "power output";
        case PinKind::Power:
            return "power";
        case PinKind::Ground:
            return "ground";
        case PinKind::PageLink:
            return "page link";
    }
    return "passive";
}

struct DatabaseClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

class Builder {
  public:
    bool Open(std::string& error) {
        sqlite3* db = nullptr;
        const int rc =
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The handle is kept even when opening fails, so Fail can read SQLite's message from it;
        // only a null handle is reported as out of memory.
        db_.reset(db);
        return rc == SQLITE_OK || Fail(error);
    }
    bool Exec(const char* sql, std::string& error) {
        return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(error);
    }
    bool Prepare(const char* sql, Statement& statement, std::string& error) {
        sqlite3_stmt* s = nullptr;
        const int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &s, nullptr);
        statement.reset(s);
        return rc == SQLITE_OK || Fail(error);
    }
    // Runs a statement whose values are bound, and makes it ready for the next ones.
    bool Step(Statement& statement, std::string& error) {
        const int rc = sqlite3_step(statement.get());
        // Reset and clear bindings run whatever the result, so the same insert can be bound again.
        // Success is SQLITE_DONE because an insert returns no rows.
        sqlite3_reset(statement.get());
        sqlite3_clear_bindings(statement.get());
        return rc == SQLITE_DONE || Fail(error);
    }
    bool Serialize(std::string& bytes, std::string& error) {
        sqlite3_int64 size = 0;
        // With flags 0 SQLite returns its own copy of the database, which is copied into bytes and
        // then freed.
        unsigned char* data = sqlite3_serialize(db_.get(), "main", &size, 0);
        if (data == nullptr) {
            return Fail(error);
        }
        bytes.assign(reinterpret_cast<const char*>(data), size_t(size));
        sqlite3_free(data);
        return true;
    }
    bool Fail(std::string& error) {
        error = db_ ? sqlite3_errmsg(db_.get()) : "out of memory";
        return false;
    }

  private:
    std::unique_ptr<sqlite3, DatabaseClose> db_;
};

void BindText(Statement& s, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, which is needed because callers pass
    // temporaries such as std::string(pins[p].number) that are gone before Step runs.
    sqlite3_bind_text(s.get(), index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool SqliteNetlist(const Project& project, const Connectivity& nets, std::string& bytes,
                   NetlistReport& report, std::string& error) {
    // On failure the report may hold a partial component count, and nets stays 0 because it is set
    // only after the commit.
    report = {};
    Builder db;
    if (!db.Open(error) || !db.Exec(kSchema, error) ||
        !db.Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), error) ||
        !db.Exec("BEGIN", error)) {
        return false;
    }
    Statement component, net, pin, connection;
    if (!db.Prepare("INSERT INTO components (id, ref, symbol, symbol_kind, value, page_id, page, "
                    "x, y, rotation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    component, error) ||
        !db.Prepare("INSERT INTO nets (id, name, ground) VALUES (?, ?, ?)", net, error) ||
        !db.Prepare("INSERT INTO pins (component_id, number, name, kind, x, y) VALUES (?, ?, ?, "
                    "?, ?, ?)",
                    pin, error) ||
        !db.Prepare("INSERT INTO connections (net_id, component_id, pin) VALUES (?, ?, ?)",
                    connection, error)) {
        return false;
    }
    // Nets are numbered from 1 in the connectivity's order.
    for (size_t n = 0; n < nets.nets.size(); ++n) {
        // Net ids are the connectivity index plus one, so nets[0] is id 1. The connection insert
        // adds the same one, so pinNets value 3 becomes net_id 4.
        sqlite3_bind_int64(net.get(), 1, sqlite3_int64(n + 1));
        BindText(net, 2, nets.nets[n].name);
        sqlite3_bind_int(net.get(), 3, nets.nets[n].ground ? 1 : 0);
        if (!db.Step(net, error)) {
            return false;
        }
    }
    const netlist::ObjectIndex objects(project);
    for (const ComponentNets& c : nets.components) {
        const SchematicObject* o = objects.Find(c.componentId);
        // A component whose object is missing or whose symbol is out of range gets no rows at all
        // and is not counted.
        if (o == nullptr || o->symbol >= kSymbolCount) {
            continue;
        }
        std::string symbol;
        // The symbol's display name is UTF-16 and is converted to UTF-8 for the TEXT column.
        platform::Utf16ToUtf8(SymbolDisplayName(o->symbol), symbol);
        sqlite3_bind_int64(component.get(), 1, o->id);
        BindText(component, 2, netlist::Reference(*o));
        BindText(component, 3, symbol);
        sqlite3_bind_int(component.get(), 4, int(o->symbol));
        BindText(component, 5, netlist::Value(*o));
        sqlite3_bind_int64(component.get(), 6, o->pageId);
        BindText(component, 7, netlist::PageName(project, o->pageId));
        sqlite3_bind_int(component.get(), 8, o->x1);
        sqlite3_bind_int(component.get(), 9, o->y1);
        sqlite3_bind_int(component.get(), 10, int(o->rotation));
        if (!db.Step(component, error)) {
            return false;
        }
        // Pins are taken in the symbol's order, and pinNets is read at the same position p.
        const auto pins = SymbolPins(o->symbol);
        for (size_t p = 0; p < pins.size(); ++p) {
            const PinPoint at = PinPosition(*o, pins[p]);
            sqlite3_bind_int64(pin.get(), 1, o->id);
            BindText(pin, 2, std::string(pins[p].number));
            BindText(pin, 3, std::string(pins[p].name));
            BindText(pin, 4, KindName(pins[p].kind));
            sqlite3_bind_int(pin.get(), 5, at.x);
            sqlite3_bind_int(pin.get(), 6, at.y);
            if (!db.Step(pin, error)) {
                return false;
            }
            // A pin past the end of pinNets, or with a negative or out-of-range net index, keeps
            // its pins row but gets no connections row.
            const int32_t onNet = p < c.pinNets.size() ? c.pinNets[p] : -1;
            if (onNet < 0 || size_t(onNet) >= nets.nets.size()) {
                continue;
            }
            sqlite3_bind_int64(connection.get(), 1, sqlite3_int64(onNet) + 1);
            sqlite3_bind_int64(connection.get(), 2, o->id);
            BindText(connection, 3, std::string(pins[p].number));
            if (!db.Step(connection, error)) {
                return false;
            }
        }
        ++report.components;
    }
    if (!db.Exec("COMMIT", error) || !db.Serialize(bytes, error)) {
        return false;
    }
    // This counts every net in the connectivity, including those with no connection rows.
    report.nets = nets.nets.size();
    return true;
}

}  // namespace kes
