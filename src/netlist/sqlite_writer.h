// The netlist as a SQLite database, to be queried with SQL: tables components, nets, pins and
// connections (the README gives the schema).
#pragma once

#include <string>

#include "netlist/netlist.h"

namespace kes {

// The bytes of the database file; false with SQLite's reason when it cannot be built.
bool SqliteNetlist(const Project& project, const Connectivity& nets, std::string& bytes,
                   NetlistReport& report, std::string& error);

}  // namespace kes
