// kestrine-cli netlist: the nets of a project file written as a SPICE, PCB, JSON or SQLite
// netlist, as Design > Create Netlist writes them.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "connectivity/connectivity.h"
#include "document/project.h"
#include "netlist/netlist.h"
#include "platform/output_file.h"
#include "simulation/component_models.h"

#include "cli.h"

namespace {

int Netlist(int argc, char** argv) {
    // argv[2] is the project file; options start at argv[3].
    const char* file = argv[2];
    const char* output = nullptr;
    const char* formatWord = nullptr;
    // Every option here takes a value, so an argument with nothing after it is refused before it
    // is compared. For example, "netlist a.kes --output" stops with "missing value or unknown
    // option: --output". A repeated option keeps its last value.
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            return UsageBecause(("missing value or unknown option: " + std::string(arg)).c_str());
        }
        if (arg == "--output") {
            output = argv[++i];
        } else if (arg == "--format") {
            formatWord = argv[++i];
        } else {
            return UsageBecause(("unknown option: " + std::string(arg)).c_str());
        }
    }
    if (output == nullptr) {
        return UsageBecause("--output OUT is required");
    }
    // --format takes precedence over OUT's name. Only without it is the format read from OUT, so
    // "--format json --output nets.cir" writes JSON into nets.cir.
    kes::NetlistFormat format;
    if (formatWord != nullptr) {
        if (!kes::NetlistFormatFromWord(formatWord, format)) {
            return UsageBecause("--format is spice, pcb, json or sqlite");
        }
    } else if (!kes::NetlistFormatFromName(output, format)) {
        return UsageBecause(
            "cannot tell the format from OUT; give --format spice, pcb, json or sqlite");
    }

    // The project is read before any netlist is written, so a project that cannot be read ends
    // with 1 and no output is attempted.
    auto project = std::make_unique<kes::Project>();
    if (!ReadCliProject(file, *project)) {
        return 1;
    }
    // Never over the project file, nor over the database of any parts home it may touch.
    kes::NetlistReport report;
    std::string error;
    // The component models come from the same project and are passed by address for the writer to
    // use alongside the connectivity.
    const std::vector<kes::SpiceComponentModel> models = kes::ComponentSpiceModels(*project);
    if (!kes::WriteNetlistFile(*project, kes::ComputeConnectivity(*project), format, output,
                               ProtectedFiles({file}, nullptr), false, report, error, &models)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }
    // The file is written; what it could not carry is the script's to know.
    for (const kes::LeftOutComponent& c : report.leftOut) {
        std::fprintf(stderr, "kestrine-cli: %s left out of the SPICE netlist: %s\n",
                     kes::platform::PrintableName(c.reference).c_str(),
                     kes::platform::PrintableName(c.reason).c_str());
    }
    // A non-empty left-out list still means exit 1, though the file stays written, so a script can
    // tell a complete SPICE netlist from a partial one.
    return report.leftOut.empty() ? 0 : 1;
}

}  // namespace

const Subcommand kNetlistCommand = {
    {"netlist"},
    {{"netlist FILE --output OUT [--format spice|pcb|json|sqlite]",
      "write the project's nets as Design > Create Netlist\n"
      "does: a SPICE netlist (.cir), a PCB netlist of one line\n"
      "per net (.net), JSON (.json) or a SQLite database\n"
      "(.sqlite3, .db); the format follows OUT's extension\n"
      "unless --format is given. Components a SPICE netlist\n"
      "cannot carry are named with the reason. No display needed."}},
    "0 the netlist was written; 1 the project file is refused, the output\n"
    "is refused or cannot be written, or a SPICE netlist left components out\n"
    "(the file is written, the components named); 2 a wrong call",
    Netlist,
};
