/*
 * Chooses a netlist format from an output file's extension or from a command-line word, gives each
 * format's extension, and sends the build to the matching writer. BuildNetlist runs the writer and
 * then replaces the writer's net count with the circuit's own count. WriteNetlistFile opens the
 * output first, then builds, writes and commits, stopping at the first step that fails.
 */
#include "netlist/netlist.h"

#include "netlist/json_writer.h"
#include "netlist/names.h"
#include "netlist/pcb_writer.h"
#include "netlist/spice_writer.h"
#include "netlist/sqlite_writer.h"
#include "platform/output_file.h"
#include "platform/platform.h"

namespace kes {

bool NetlistFormatFromName(std::string_view path, NetlistFormat& format) {
    // Only the text after the last '/' is examined, so a dot in a directory name is ignored. In
    // "a.tar.json" the last dot wins, while a name whose only dot comes first, such as ".json",
    // has no extension.
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    // Case is folded, so "OUT.JSON" selects Json.
    const std::string extension = platform::AsciiLower(name.substr(dot + 1));
    if (extension == "cir") {
        format = NetlistFormat::Spice;
    } else if (extension == "net") {
        format = NetlistFormat::Pcb;
    } else if (extension == "json") {
        format = NetlistFormat::Json;
    } else if (extension == "sqlite3" || extension == "db") {
        format = NetlistFormat::Sqlite;
    } else {
        return false;
    }
    return true;
}

bool NetlistFormatFromWord(std::string_view word, NetlistFormat& format) {
    const std::string w = platform::AsciiLower(word);
    if (w == "spice") {
        format = NetlistFormat::Spice;
    } else if (w == "pcb") {
        format = NetlistFormat::Pcb;
    } else if (w == "json") {
        format = NetlistFormat::Json;
    } else if (w == "sqlite") {
        format = NetlistFormat::Sqlite;
    } else {
        return false;
    }
    return true;
}

const char* NetlistExtension(NetlistFormat format) {
    switch (format) {
        case NetlistFormat::Spice:
            return "cir";
        case NetlistFormat::Pcb:
            return "net";
        case NetlistFormat::Json:
            return "json";
        case NetlistFormat::Sqlite:
            return "sqlite3";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

namespace {

bool BuildFile(const Project& project, const Connectivity& nets, NetlistFormat format,
               std::string& bytes, NetlistReport& report, std::string& error,
               const std::vector<SpiceComponentModel>* models) {
    switch (format) {
        case NetlistFormat::Spice: {
            // Without models, the SPICE writer gets an empty list; the deck names it fills in are
            // not passed back from here.
            const std::vector<SpiceComponentModel> noModels;
            SpiceDeckNames names;
            bytes =
                SpiceNetlist(project, nets, models != nullptr ? *models : noModels, report, names);
            return true;
        }
        case NetlistFormat::Pcb:
            bytes = PcbNetlist(project, nets, report);
            return true;
        case NetlistFormat::Json:
            bytes = JsonNetlist(project, nets, report);
            return true;
        case NetlistFormat::Sqlite:
            if (!SqliteNetlist(project, nets, bytes, report, error)) {
                // The writer's cause is prefixed so that the message says the database step
                // failed.
                error = "cannot build the netlist database: " + error;
                return false;
            }
            return true;
    }
    return false;
}

}  // namespace

bool BuildNetlist(const Project& project, const Connectivity& nets, NetlistFormat format,
                  std::string& bytes, NetlistReport& report, std::string& error,
                  const std::vector<SpiceComponentModel>* models) {
    // On failure the report and bytes hold whatever the writer left, and the count below is not
    // applied.
    if (!BuildFile(project, nets, format, bytes, report, error, models)) {
        return false;
    }
    // Each file holds nets by its own measure (a SPICE deck only the nodes of the elements it
    // could write, a database also a stray wire's net); the count a user reads is the
    // circuit's, the same in every format.
    report.nets = netlist::CircuitNetCount(project, nets);
    return true;
}

bool WriteNetlistFile(const Project& project, const Connectivity& nets, NetlistFormat format,
                      const std::string& path, const std::vector<std::string>& protect,
                      bool refuseUnreadFifo, NetlistReport& report, std::string& error,
                      const std::vector<SpiceComponentModel>* models) {
    // The output is opened first: a refused one costs nothing and leaves nothing behind.
    platform::OutputFile out;
    if (refuseUnreadFifo) {
        out.RefuseUnreadFifo();
    }
    std::string bytes;
    // The && chain stops at the first failure: nothing is built if the open is refused, nothing is
    // written if the build fails, and Commit runs only after a complete Write. Each failing step
    // sets `error`.
    return out.Open(path, protect, error) &&
           BuildNetlist(project, nets, format, bytes, report, error, models) &&
           out.Write(bytes, error) && out.Commit(error);
}

}  // namespace kes
