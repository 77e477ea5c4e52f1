// kestrine-cli check and info: whether a project file reads, and what it holds.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "document/extensions.h"
#include "document/project.h"

#include "cli.h"

namespace {

using kes::Project;
using kes::SchematicObject;

// Kinds 0 to 4 index names; any higher kind prints "?" instead of reading past the array. The JSON
// output gives the raw number instead.
const char* KindName(uint32_t kind) {
    static const char* const names[] = {"Wire", "Junction", "Component", "Label", "Bus"};
    return kind < 5 ? names[kind] : "?";
}

// Two lowercase hex digits per byte, so {0x0a, 0xff} gives "0aff". two holds the pair plus
// snprintf's terminating zero.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// The extension fields in brief: how many components are linked to parts, and whether the
// project keeps a simulation setup.
struct FieldSummary {
    uint32_t partLinks = 0;
    bool simulationSetup = false;
};

// Only the fields LiveFields yields are counted. Each PartLink adds the bool's 0 or 1, and a
// single SimulationSetup field is enough for yes.
FieldSummary SummariseFields(const Project& p) {
    FieldSummary summary;
    for (const kes::FieldView& f : kes::LiveFields(p)) {
        summary.partLinks += f.tag == kes::FieldTag::PartLink;
        summary.simulationSetup =
            summary.simulationSetup || f.tag == kes::FieldTag::SimulationSetup;
    }
    return summary;
}

void PrintText(const Project& p, int version) {
    std::printf("version %d\n", version);
    // The identifier is always printed as 16 bytes, which makes 32 hex digits.
    std::printf("identifier %s\n", Hex(p.identifier, 16).c_str());
    std::printf("nextPageId %" PRIu32 "\n", p.nextPageId);
    std::printf("nextObjectId %" PRIu32 "\n", p.nextObjectId);
    std::printf("pages %" PRIu32 "\n", p.pageCount);
    for (uint32_t i = 0; i < p.pageCount; ++i) {
        // Names go through JsonString, so quotes and terminal control characters are escaped even
        // in the plain-text output.
        std::printf("  page %" PRIu32 " %s\n", p.pages[i].id,
                    JsonString(FieldText(p.pages[i].name, kes::kPageNameUnits)).c_str());
    }
    std::printf("objects %" PRIu32 "\n", p.objectCount);
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const SchematicObject& o = p.objects[i];
        std::printf("  object %" PRIu32 " page %" PRIu32 " %s (%d, %d)-(%d, %d) symbol %" PRIu32
                    " rotation %" PRIu32 " reference %s value %s\n",
                    o.id, o.pageId, KindName(o.kind), o.x1, o.y1, o.x2, o.y2, o.symbol, o.rotation,
                    JsonString(FieldText(o.reference, kes::kReferenceUnits)).c_str(),
                    JsonString(FieldText(o.value, kes::kValueUnits)).c_str());
    }
    const FieldSummary fields = SummariseFields(p);
    std::printf("partLinks %" PRIu32 "\n", fields.partLinks);
    std::printf("simulationSetup %s\n", fields.simulationSetup ? "yes" : "no");
}

// Writes the same values as PrintText, but as one JSON object, with kind as a number rather than a
// name.
void PrintJson(const Project& p, int version) {
    std::printf("{\"version\": %d, \"identifier\": \"%s\", \"nextPageId\": %" PRIu32
                ", \"nextObjectId\": %" PRIu32 ",\n \"pages\": [",
                version, Hex(p.identifier, 16).c_str(), p.nextPageId, p.nextObjectId);
    for (uint32_t i = 0; i < p.pageCount; ++i) {
        // A comma is printed before every entry except the first, so the list never ends with a
        // trailing comma.
        std::printf("%s\n  {\"id\": %" PRIu32 ", \"name\": %s}", i ? "," : "", p.pages[i].id,
                    JsonString(FieldText(p.pages[i].name, kes::kPageNameUnits)).c_str());
    }
    std::printf("],\n \"objects\": [");
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const SchematicObject& o = p.objects[i];
        std::printf("%s\n  {\"id\": %" PRIu32 ", \"pageId\": %" PRIu32 ", \"kind\": %" PRIu32
                    ", \"x1\": %d, \"y1\": %d, \"x2\": %d, \"y2\": %d, \"symbol\": %" PRIu32
                    ", \"rotation\": %" PRIu32 ", \"reference\": %s, \"value\": %s}",
                    i ? "," : "", o.id, o.pageId, o.kind, o.x1, o.y1, o.x2, o.y2, o.symbol,
                    o.rotation, JsonString(FieldText(o.reference, kes::kReferenceUnits)).c_str(),
                    JsonString(FieldText(o.value, kes::kValueUnits)).c_str());
    }
    const FieldSummary fields = SummariseFields(p);
    std::printf("],\n \"partLinks\": %" PRIu32 ", \"simulationSetup\": %s}\n", fields.partLinks,
                fields.simulationSetup ? "true" : "false");
}

int CheckOrInfo(int argc, char** argv) {
    // check accepts exactly "check FILE", so "check FILE --json" falls to Usage. info accepts FILE
    // alone or with --json as the fourth word, and nothing else.
    const bool check = std::strcmp(argv[1], "check") == 0 && argc == 3;
    const bool json = argc == 4 && std::strcmp(argv[3], "--json") == 0;
    if (!check && !(std::strcmp(argv[1], "info") == 0 && (argc == 3 || json))) {
        return Usage();
    }
    // This is decided before the project is read, so "info p.kschm > p.kschm" is refused without
    // reading the file.
    if (!StandardOutputAllowed(ProtectedFiles({argv[2]}, nullptr))) {
        return 1;
    }
    auto project = std::make_unique<Project>();
    unsigned version = 0;  // from the same read, so a file that changes cannot disagree
    if (!ReadCliProject(argv[2], *project, &version)) {
        return 1;
    }
    if (check) {
        std::puts("ok");
    } else if (json) {
        PrintJson(*project, int(version));
    } else {
        PrintText(*project, int(version));
    }
    // Returns 1 when the flush or an earlier write to standard output failed, even after
    // everything was printed.
    return Finish();
}

}  // namespace

// The usage shows check and "info FILE [--json]" on one line. --help instead lists check and the
// two info forms, each with its own description.
const Subcommand kCheckInfoCommand = {
    {"check", "info"},
    {{"check FILE",
      "read FILE strictly; print \"ok\" and exit 0, or print\n"
      "the reason on standard error and exit 1"},
     {.synopsis = "info FILE [--json]", .sameUsageLine = true, .inHelp = false},
     {.synopsis = "info FILE",
      .description = "print the version, identifier, counters, pages, objects,\n"
                     "the number of part links and whether the project keeps\n"
                     "a simulation setup",
      .inUsage = false},
     {.synopsis = "info FILE --json",
      .description = "the same as one JSON document",
      .inUsage = false}},
    "0 the file is a valid project and what was printed was written;\n"
    "1 the file cannot be read or is refused, or standard output is refused\n"
    "or failed;\n"
    "2 a wrong call",
    CheckOrInfo,
};
