// kestrine-cli bom: the bill of materials of a project file, as Design > Bill of Materials
// writes it.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bom/bom.h"
#include "document/project.h"
#include "partsdb/isql_home.h"
#include "partsdb/partsdb.h"
#include "platform/output_file.h"

#include "cli.h"

namespace {

struct Database {
    kes::PartsDb db{};
    bool open = false;
    ~Database() {
        if (open) {
            kes::PartsDb_Close(&db);
        }
    }
};

}  // namespace

namespace {

int Bom(int argc, char** argv) {
    const char* file = argv[2];
    const char* output = nullptr;
    const char* formatWord = nullptr;
    const char* homeNamed = nullptr;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            return UsageBecause(("missing value or unknown option: " + std::string(arg)).c_str());
        }
        if (arg == "--output") {
            output = argv[++i];
        } else if (arg == "--format") {
            formatWord = argv[++i];
        } else if (arg == "--home") {
            homeNamed = argv[++i];
        } else {
            return UsageBecause(("unknown option: " + std::string(arg)).c_str());
        }
    }
    if (output == nullptr) {
        return UsageBecause("--output OUT is required");
    }
    if (homeNamed != nullptr && *homeNamed == 0) {
        return UsageBecause("--home names no directory (the name is empty)");
    }
    kes::BomFormat format = kes::BomFormatFromName(output);
    if (formatWord != nullptr && !kes::BomFormatFromWord(formatWord, format)) {
        return UsageBecause("--format is csv or json");
    }

    auto project = std::make_unique<kes::Project>();
    if (!ReadCliProject(file, *project)) {
        return 1;
    }
    // The database that answers for the links: --home's, or the editor's. Without one the bill
    // is still written, its database columns empty (a warning says so).
    std::string home, reason;
    if (homeNamed != nullptr) {
        home = homeNamed;
    } else {
        char resolved[kes::kIsqlHomeBytes];
        if (kes::ResolveIsqlHome(resolved, sizeof resolved)) {
            home = resolved;
        } else {
            reason = kes::UnresolvedIsqlHomeReason();
        }
    }
    Database database;
    if (!home.empty()) {
        database.open = kes::PartsDb_Open(&database.db, home.c_str()) != 0;
        if (!database.open) {
            reason = kes::PartsDb_LastError(&database.db);
        }
    }
    // Never over the project file, nor over the files of the parts database: --home's, and the
    // editor's own, which --home does not make any less the editor's.
    const std::vector<std::string> protect = ProtectedFiles({file}, homeNamed);
    const kes::Bom bom = kes::BuildBom(*project, database.open ? &database.db : nullptr, reason);
    std::string error;
    if (!kes::WriteBomFile(bom, format, output, protect, false, error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }
    // The file is written; the warnings are the script's to know, and do not fail the command.
    for (const kes::BomWarning& w : bom.warnings) {
        std::fprintf(stderr, "kestrine-cli: warning: %s\n",
                     kes::platform::PrintableName(w.text).c_str());
    }
    return 0;
}

}  // namespace

const Subcommand kBomCommand = {
    {"bom"},
    {{"bom FILE --output OUT [--format csv|json] [--home DIR]",
      "write the bill of materials as Design > Bill of\n"
      "Materials does: one line per part (linked components\n"
      "by manufacturer and part number, the others by symbol\n"
      "and value), as CSV or JSON (.json); package, lifecycle\n"
      "and description from the parts database of the home.\n"
      "Parts that are nrnd, eol or obsolete, links the\n"
      "database does not hold and components without a link\n"
      "are warned about on standard error. No display needed."}},
    "0 the bill was written (warnings alone still give 0); 1 the project\n"
    "file is refused, or the output is refused or cannot be written (an old\n"
    "file stays as it was); 2 a wrong call",
    Bom,
};
