// kestrine-cli: checks and prints project files from scripts, without the editor.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QGuiApplication>

#include "document/extensions.h"
#include "document/project.h"
#include "document/project_file.h"
#include "partsdb/isql_home.h"
#include "partsdb/partsdb.h"
#include "platform/json_text.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "qt/page_export.h"

#include "cli.h"

namespace {

using kes::Project;
using kes::SchematicObject;

constexpr const char* kUsage =
    "usage: kestrine-cli check FILE | kestrine-cli info FILE [--json] |\n"
    "       kestrine-cli export FILE --output OUT [--format pdf|svg|png] [--page ID]...\n"
    "                    [--paper a4|a3|letter] [--portrait] [--dpi N] |\n"
    "       kestrine-cli parts import CSV [--home DIR] [--source NAME] [--license ID] [--dry-run]\n"
    "                    [--truncate] |\n"
    "       kestrine-cli parts export CSV [--home DIR] | kestrine-cli parts stats [--home DIR] "
    "[--json] |\n"
    "       kestrine-cli parts find TEXT [--home DIR] [--json] |\n"
    "       kestrine-cli parts optimize [--home DIR] |\n"
    "       kestrine-cli netlist FILE --output OUT [--format spice|pcb|json|sqlite] |\n"
    "       kestrine-cli erc FILE [--json] |\n"
    "       kestrine-cli bom FILE --output OUT [--format csv|json] [--home DIR] |\n"
    "       kestrine-cli simulate FILE [--op | --tran STEP STOP | --ac POINTS FSTART FSTOP]\n"
    "                    [--output OUT.csv|OUT.json] |\n"
    "       kestrine-cli --help\n";

constexpr const char* kHelp =
    "kestrine-cli: read Kestrine project files (.kschm) from the command line.\n"
    "\n"
    "  kestrine-cli check FILE        read FILE strictly; print \"ok\" and exit 0, or print\n"
    "                                 the reason on standard error and exit 1\n"
    "  kestrine-cli info FILE         print the version, identifier, counters, pages, objects,\n"
    "                                 the number of part links and whether the project keeps\n"
    "                                 a simulation setup\n"
    "  kestrine-cli info FILE --json  the same as one JSON document\n"
    "  kestrine-cli export FILE --output OUT [--format pdf|svg|png] [--page ID]...\n"
    "                      [--paper a4|a3|letter] [--portrait] [--dpi N]\n"
    "                                 write pages as Print Page draws them: a PDF of every\n"
    "                                 page (or the --page ids, in that order), or an SVG or\n"
    "                                 PNG of one page (the first, or --page); the format\n"
    "                                 follows OUT's extension unless --format is given; A4\n"
    "                                 landscape unless --paper or --portrait say otherwise;\n"
    "                                 --dpi (PNG only, 72 to 1200, default 300). OUT is\n"
    "                                 replaced only by a complete file. No display needed.\n"
    "  kestrine-cli parts import CSV [--home DIR] [--source NAME] [--license ID] [--dry-run]\n"
    "                    [--truncate]\n"
    "                                 add the parts of a CSV file (a header row names the\n"
    "                                 columns; \"-\" reads standard input) to the parts\n"
    "                                 database, as one job with its source; rejected records\n"
    "                                 are named by line and rule; --source names where the\n"
    "                                 parts come from (default: the CSV's file name),\n"
    "                                 --license the licence they come under (e.g. CC0-1.0);\n"
    "                                 --dry-run checks and reports without writing;\n"
    "                                 --truncate cuts values longer than their column (each\n"
    "                                 cut reported) instead of rejecting the record\n"
    "  kestrine-cli parts export CSV [--home DIR]\n"
    "                                 write every part in the import's column layout\n"
    "  kestrine-cli parts stats [--home DIR] [--json]\n"
    "                                 the row count of each table and the last imports\n"
    "  kestrine-cli parts find TEXT [--home DIR] [--json]\n"
    "                                 the parts Find Part lists for TEXT (number,\n"
    "                                 manufacturer, name or package contains it; % and _\n"
    "                                 are wildcards; \"\" lists every part), a tab between\n"
    "                                 columns, then their count; --json as one JSON\n"
    "                                 document; \"--\" before a TEXT that starts with \"-\"\n"
    "  kestrine-cli parts optimize [--home DIR]\n"
    "                                 make or rebuild the search index that lets find and\n"
    "                                 Find Part answer without reading every part\n"
    "                                 The home is the editor's (see homeprobe) unless --home\n"
    "                                 names one.\n"
    "  kestrine-cli netlist FILE --output OUT [--format spice|pcb|json|sqlite]\n"
    "                                 write the project's nets as Design > Create Netlist\n"
    "                                 does: a SPICE netlist (.cir), a PCB netlist of one line\n"
    "                                 per net (.net), JSON (.json) or a SQLite database\n"
    "                                 (.sqlite3, .db); the format follows OUT's extension\n"
    "                                 unless --format is given. Components a SPICE netlist\n"
    "                                 cannot carry are named with the reason. No display needed.\n"
    "  kestrine-cli erc FILE [--json]\n"
    "                                 run the design check of Design > Run Design Check on\n"
    "                                 every page: one line per finding (PAGE:X,Y: SEVERITY:\n"
    "                                 CODE: MESSAGE), or a JSON list with the same fields\n"
    "  kestrine-cli bom FILE --output OUT [--format csv|json] [--home DIR]\n"
    "                                 write the bill of materials as Design > Bill of\n"
    "                                 Materials does: one line per part (linked components\n"
    "                                 by manufacturer and part number, the others by symbol\n"
    "                                 and value), as CSV or JSON (.json); package, lifecycle\n"
    "                                 and description from the parts database of the home.\n"
    "                                 Parts that are nrnd, eol or obsolete, links the\n"
    "                                 database does not hold and components without a link\n"
    "                                 are warned about on standard error. No display needed.\n"
    "  kestrine-cli simulate FILE [--op | --tran STEP STOP | --ac POINTS FSTART FSTOP]\n"
    "                    [--output OUT.csv|OUT.json]\n"
    "                                 run the analysis with ngspice, as Run Simulation does:\n"
    "                                 the project's saved setup, or an operating point, a\n"
    "                                 transient (step and stop time) or an AC sweep (points\n"
    "                                 per decade, start and stop frequency); values in\n"
    "                                 engineering notation (1u, 10m, 1Meg). An operating\n"
    "                                 point is printed as one \"NET VOLTS\" line per net; the\n"
    "                                 traces are written to OUT (CSV or JSON by its\n"
    "                                 extension), or as CSV to standard output. A run the\n"
    "                                 design check's errors stop does not start; they are\n"
    "                                 listed. No display needed.\n"
    "  kestrine-cli --help            this text\n"
    "\n"
    "OUT (of export, netlist, bom and simulate, and the CSV of parts export) may be \"-\" for\n"
    "standard output; a device or FIFO is written directly. An output that is a directory, a\n"
    "socket or one of the command's own inputs (the project file, the parts database of\n"
    "--home and of the editor's home) is refused and nothing is written. Every command\n"
    "refuses a standard output that is one of them (\">> FILE\"), before it prints anything.\n"
    "\n"
    "Exit codes:\n"
    "  check, info   0 the file is a valid project and what was printed was written;\n"
    "                1 the file cannot be read or is refused, or standard output is refused\n"
    "                or failed;\n"
    "                2 a wrong call\n"
    "  export        0 the output was written; 1 the project file is refused, a page id is\n"
    "                unknown, or the output is refused or cannot be written; 2 a wrong call\n"
    "  parts         0 the command ran (an import also when it rejected records); 1 an\n"
    "                unusable file, home or database; 2 a wrong call\n"
    "  netlist       0 the netlist was written; 1 the project file is refused, the output\n"
    "                is refused or cannot be written, or a SPICE netlist left components out\n"
    "                (the file is written, the components named); 2 a wrong call\n"
    "  erc           0 no errors were found (warnings and notes alone still give 0); 1 an\n"
    "                error was found, the project file is refused, or standard output is\n"
    "                refused or failed; 2 a wrong call\n"
    "  bom           0 the bill was written (warnings alone still give 0); 1 the project\n"
    "                file is refused, or the output is refused or cannot be written (an old\n"
    "                file stays as it was); 2 a wrong call\n"
    "  simulate      0 the analysis ran and its results were written; 1 the project file\n"
    "                is refused, the design check found errors, ngspice is missing or\n"
    "                failed, the time limit (60 s) passed, or the output cannot be written\n"
    "                (an existing OUT is left as it was); 2 a wrong call\n"
    "  --help        0, or 1 when the text could not be written\n";

const char* KindName(uint32_t kind) {
    static const char* const names[] = {"Wire", "Junction", "Component", "Label", "Bus"};
    return kind < 5 ? names[kind] : "?";
}

std::string Utf8(const char16_t* text, size_t capacity) {
    return kes::platform::FieldUtf8(text, capacity);
}

}  // namespace

std::string JsonString(std::string_view s) {
    return kes::platform::JsonString(s, kes::platform::JsonReader::Terminal);
}

namespace {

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
    std::printf("identifier %s\n", Hex(p.identifier, 16).c_str());
    std::printf("nextPageId %" PRIu32 "\n", p.nextPageId);
    std::printf("nextObjectId %" PRIu32 "\n", p.nextObjectId);
    std::printf("pages %" PRIu32 "\n", p.pageCount);
    for (uint32_t i = 0; i < p.pageCount; ++i) {
        std::printf("  page %" PRIu32 " %s\n", p.pages[i].id,
                    JsonString(Utf8(p.pages[i].name, kes::kPageNameUnits)).c_str());
    }
    std::printf("objects %" PRIu32 "\n", p.objectCount);
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const SchematicObject& o = p.objects[i];
        std::printf("  object %" PRIu32 " page %" PRIu32 " %s (%d, %d)-(%d, %d) symbol %" PRIu32
                    " rotation %" PRIu32 " reference %s value %s\n",
                    o.id, o.pageId, KindName(o.kind), o.x1, o.y1, o.x2, o.y2, o.symbol, o.rotation,
                    JsonString(Utf8(o.reference, kes::kReferenceUnits)).c_str(),
                    JsonString(Utf8(o.value, kes::kValueUnits)).c_str());
    }
    const FieldSummary fields = SummariseFields(p);
    std::printf("partLinks %" PRIu32 "\n", fields.partLinks);
    std::printf("simulationSetup %s\n", fields.simulationSetup ? "yes" : "no");
}

void PrintJson(const Project& p, int version) {
    std::printf("{\"version\": %d, \"identifier\": \"%s\", \"nextPageId\": %" PRIu32
                ", \"nextObjectId\": %" PRIu32 ",\n \"pages\": [",
                version, Hex(p.identifier, 16).c_str(), p.nextPageId, p.nextObjectId);
    for (uint32_t i = 0; i < p.pageCount; ++i) {
        std::printf("%s\n  {\"id\": %" PRIu32 ", \"name\": %s}", i ? "," : "", p.pages[i].id,
                    JsonString(Utf8(p.pages[i].name, kes::kPageNameUnits)).c_str());
    }
    std::printf("],\n \"objects\": [");
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const SchematicObject& o = p.objects[i];
        std::printf("%s\n  {\"id\": %" PRIu32 ", \"pageId\": %" PRIu32 ", \"kind\": %" PRIu32
                    ", \"x1\": %d, \"y1\": %d, \"x2\": %d, \"y2\": %d, \"symbol\": %" PRIu32
                    ", \"rotation\": %" PRIu32 ", \"reference\": %s, \"value\": %s}",
                    i ? "," : "", o.id, o.pageId, o.kind, o.x1, o.y1, o.x2, o.y2, o.symbol,
                    o.rotation, JsonString(Utf8(o.reference, kes::kReferenceUnits)).c_str(),
                    JsonString(Utf8(o.value, kes::kValueUnits)).c_str());
    }
    const FieldSummary fields = SummariseFields(p);
    std::printf("],\n \"partLinks\": %" PRIu32 ", \"simulationSetup\": %s}\n", fields.partLinks,
                fields.simulationSetup ? "true" : "false");
}

}  // namespace

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int UsageBecause(const char* why) {
    std::fprintf(stderr, "kestrine-cli: %s\n", why);
    return Usage();
}

namespace {

bool ParseNumber(std::string_view text, unsigned long max, unsigned long& out) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + unsigned(c - '0');
    }
    return out <= max;
}

std::string Printable(const char* file) {
    return kes::platform::PrintableName(file);
}

// Why the reader refused file, in a script's words. The reader's messages are the editor's, which
// end by reassuring the user about the project still open there and say "project" for any file;
// here the file's own state is the answer where it explains the refusal.
std::string ReadFailure(const char* file, const char16_t* message) {
    if (std::u16string_view(message) == kes::kInvalidFileMessage) {
        return "invalid, damaged, or unsupported project file";
    }
    struct stat info;
    if (::stat(file, &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "it is a directory";
    }
    if (!S_ISREG(info.st_mode)) {
        return "it is not a regular file";
    }
    if (::access(file, R_OK) != 0) {
        return std::strerror(errno);
    }
    return Utf8(message, 512);  // the reader's own cause (no memory, no descriptor left)
}

bool ReadProject(const char* file, Project& project, unsigned* version) {
    std::u16string path;
    if (!kes::platform::Utf8ToUtf16(file, path)) {
        std::fprintf(stderr, "kestrine-cli: cannot read %s: the file name is not valid UTF-8\n",
                     Printable(file).c_str());
        return false;
    }
    char16_t message[512];
    if (!kes::ReadProjectFile(path.c_str(), project, message, 512, version)) {
        std::fprintf(stderr, "kestrine-cli: cannot read %s: %s\n", Printable(file).c_str(),
                     ReadFailure(file, message).c_str());
        return false;
    }
    return true;
}

// Qt's own notes (fonts, runtime folders) are no business of a script's; a fatal one still ends
// the program.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "kestrine-cli: %s\n", qPrintable(text));
        std::_Exit(1);
    }
}

int Export(int argc, char** argv) {
    const char* file = argv[2];
    const char* output = nullptr;
    const char* format = nullptr;
    kes::ExportOptions options;
    bool dpiGiven = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--portrait") {
            options.portrait = true;
        } else if (!hasValue) {
            return UsageBecause(("missing value or unknown option: " + std::string(arg)).c_str());
        } else if (arg == "--output") {
            output = argv[++i];
        } else if (arg == "--format") {
            format = argv[++i];
        } else if (arg == "--page") {
            unsigned long id;
            if (!ParseNumber(argv[++i], 0xFFFFFFFFul, id)) {
                return UsageBecause("--page takes a page id (a number)");
            }
            options.pageIds.push_back(uint32_t(id));
        } else if (arg == "--paper") {
            const std::string paper = kes::platform::AsciiLower(argv[++i]);
            if (paper == "a4") {
                options.paper = kes::Paper::A4;
            } else if (paper == "a3") {
                options.paper = kes::Paper::A3;
            } else if (paper == "letter") {
                options.paper = kes::Paper::Letter;
            } else {
                return UsageBecause("--paper is a4, a3 or letter");
            }
        } else if (arg == "--dpi") {
            unsigned long dpi;
            if (!ParseNumber(argv[++i], 1200, dpi) || dpi < 72) {
                return UsageBecause("--dpi is a number from 72 to 1200");
            }
            options.dpi = int(dpi);
            dpiGiven = true;
        } else {
            return UsageBecause(("unknown option: " + std::string(arg)).c_str());
        }
    }
    if (output == nullptr) {
        return UsageBecause("--output OUT is required");
    }
    std::string kind = format != nullptr ? kes::platform::AsciiLower(format) : std::string();
    if (kind.empty()) {
        const std::string out = kes::platform::AsciiLower(output);
        const size_t dot = out.rfind('.');
        kind = dot == std::string::npos ? std::string() : out.substr(dot + 1);
        if (kind != "pdf" && kind != "svg" && kind != "png") {
            return UsageBecause("cannot tell the format from OUT; give --format pdf, svg or png");
        }
    }
    if (kind == "pdf") {
        options.format = kes::ExportFormat::Pdf;
    } else if (kind == "svg") {
        options.format = kes::ExportFormat::Svg;
    } else if (kind == "png") {
        options.format = kes::ExportFormat::Png;
    } else {
        return UsageBecause("--format is pdf, svg or png");
    }
    if (options.format != kes::ExportFormat::Pdf && options.pageIds.size() > 1) {
        return UsageBecause("SVG and PNG take exactly one page");
    }
    if (dpiGiven && options.format != kes::ExportFormat::Png) {
        return UsageBecause("--dpi applies to PNG only");
    }

    auto project = std::make_unique<Project>();
    if (!ReadProject(file, *project, nullptr)) {
        return 1;
    }
    for (uint32_t id : options.pageIds) {
        bool known = false;
        for (uint32_t p = 0; p < project->pageCount; ++p) {
            known = known || project->pages[p].id == id;
        }
        if (!known) {
            std::fprintf(stderr, "kestrine-cli: %s: no page with id %u\n", Printable(file).c_str(),
                         id);
            return 1;
        }
    }
    if (options.pageIds.empty()) {
        // Every page in page-table order; SVG and PNG take the first.
        for (uint32_t p = 0; p < project->pageCount; ++p) {
            options.pageIds.push_back(project->pages[p].id);
        }
        if (options.format != kes::ExportFormat::Pdf && options.pageIds.size() > 1) {
            options.pageIds.resize(1);
        }
    }
    if (options.pageIds.empty()) {
        std::fprintf(stderr, "kestrine-cli: %s: the project has no page to export\n",
                     Printable(file).c_str());
        return 1;
    }

    // Never over the project file, nor over the editor's parts database. The output is opened
    // before anything is drawn, so a refusal costs nothing and leaves nothing behind.
    kes::platform::OutputFile out;
    std::string error;
    if (!out.Open(output, ProtectedFiles({file}, nullptr), error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }

    // The window system is never needed: the drawing happens off any screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQt);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    if (!kes::ExportPages(*project, options, out, error) || !out.Commit(error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

bool ReadCliProject(const char* file, Project& project) {
    return ReadProject(file, project, nullptr);
}

// Exit 0 only when what was printed reached its destination (a full disk or a closed pipe is a
// failure the caller must see).
int Finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrine-cli: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

std::vector<std::string> ProtectedFiles(std::vector<std::string> inputs, const char* homeNamed) {
    std::vector<std::string> files = std::move(inputs);
    auto add = [&files](const std::string& home) {
        for (std::string& f : kes::PartsDatabaseFiles(home)) {
            files.push_back(std::move(f));
        }
    };
    if (homeNamed != nullptr && *homeNamed != 0) {
        add(homeNamed);
    }
    char editor[kes::kIsqlHomeBytes];
    if (kes::ResolveIsqlHome(editor, sizeof editor)) {
        add(editor);
    }
    return files;
}

bool StandardOutputAllowed(const std::vector<std::string>& protect) {
    // Only a regular file can be one of the inputs; a terminal that is also standard input (an
    // import typed in) is no conflict.
    struct stat info;
    if (::fstat(STDOUT_FILENO, &info) == 0 && !S_ISREG(info.st_mode)) {
        return true;
    }
    kes::platform::OutputFile out;
    std::string error;
    if (!out.Open("-", protect, error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return Finish();
    }
    if (argc < 3) {
        return Usage();
    }
    const std::string_view command = argv[1];
    if (command == "export") {
        return Export(argc, argv);
    }
    if (command == "parts") {
        return Parts(argc, argv);
    }
    if (command == "netlist") {
        return Netlist(argc, argv);
    }
    if (command == "erc") {
        return Erc(argc, argv);
    }
    if (command == "bom") {
        return Bom(argc, argv);
    }
    if (command == "simulate") {
        return Simulate(argc, argv);
    }
    const bool check = command == "check" && argc == 3;
    const bool json = argc == 4 && std::strcmp(argv[3], "--json") == 0;
    if (!check && !(command == "info" && (argc == 3 || json))) {
        return Usage();
    }

    if (!StandardOutputAllowed(ProtectedFiles({argv[2]}, nullptr))) {
        return 1;
    }
    auto project = std::make_unique<Project>();
    unsigned version = 0;  // from the same read, so a file that changes cannot disagree
    if (!ReadProject(argv[2], *project, &version)) {
        return 1;
    }
    if (check) {
        std::puts("ok");
    } else if (json) {
        PrintJson(*project, int(version));
    } else {
        PrintText(*project, int(version));
    }
    return Finish();
}
