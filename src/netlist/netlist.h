// Netlists of a project: the nets that the connectivity computed, written for simulators (SPICE),
// for layout programs (the one-line-per-net PCB netlist), for scripts (JSON) and for SQL (a
// SQLite database). Every writer reads the same nets; none of them decides a connection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "connectivity/connectivity.h"
#include "document/project.h"

namespace kes {

enum class NetlistFormat { Spice, Pcb, Json, Sqlite };

struct SpiceComponentModel;  // netlist/spice_writer.h

// A component that a netlist does not carry as a circuit element, and why.
struct LeftOutComponent {
    std::string reference;  // UTF-8
    std::string reason;
};

// What a writer wrote: the nets and the components of the file, and the components it left out
// (only SPICE leaves any out).
struct NetlistReport {
    size_t nets = 0;
    size_t components = 0;
    std::vector<LeftOutComponent> leftOut;
};

// The format of an output file by its extension (.cir, .net, .json, .sqlite3, .db; any case).
bool NetlistFormatFromName(std::string_view path, NetlistFormat& format);
// The format by its name on a command line (spice, pcb, json, sqlite).
bool NetlistFormatFromWord(std::string_view word, NetlistFormat& format);
// The extension of the format's files, without the dot.
const char* NetlistExtension(NetlistFormat format);

// The whole file in the format. False (with the reason) only when the database cannot be built.
// The SPICE netlist carries `models`, the components' own models (ComponentSpiceModels of the
// simulation library), as a simulation's deck does. The report's nets are the circuit's
// (netlist::CircuitNetCount) whatever the format, so the text and database netlists of one
// project report the same count.
bool BuildNetlist(const Project& project, const Connectivity& nets, NetlistFormat format,
                  std::string& bytes, NetlistReport& report, std::string& error,
                  const std::vector<SpiceComponentModel>* models = nullptr);

// Builds the netlist and writes it to path through a temporary file renamed into place: a
// regular file is replaced only by a complete netlist (keeping its permission bits), a device or
// FIFO is written directly, and none of `protect` (the project file, the parts database) is ever
// written. refuseUnreadFifo: a FIFO that no program reads is refused (for the editor, which must
// not hang). The error reads "cannot write NAME: CAUSE".
bool WriteNetlistFile(const Project& project, const Connectivity& nets, NetlistFormat format,
                      const std::string& path, const std::vector<std::string>& protect,
                      bool refuseUnreadFifo, NetlistReport& report, std::string& error,
                      const std::vector<SpiceComponentModel>* models = nullptr);

}  // namespace kes
