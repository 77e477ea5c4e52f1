// kestrine-cli export: pages of a project file drawn as Print Page draws them, into a PDF, SVG
// or PNG, with no display.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <QGuiApplication>

#include "document/project.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "qt/page_export.h"

#include "cli.h"

namespace {

using kes::Project;

// Accepts only 1 to 10 decimal digits, with no sign or spaces, and fails when the value is above
// max. For example, "0300" gives 300, "1300" fails against a max of 1200, and "-5" fails on its
// first character.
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

// Qt's own notes (fonts, runtime folders) are no business of a script's; a fatal one still ends
// the program.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "kestrine-cli: %s\n", qPrintable(text));
        // _Exit ends the process at once, with no destructors or atexit handlers, so the output's
        // Commit is never reached.
        std::_Exit(1);
    }
}

// Runs in three stages: it checks the whole call, then reads the project and resolves the page
// list, and only then opens the output and starts Qt to draw.
int Export(int argc, char** argv) {
    const char* file = argv[2];
    const char* output = nullptr;
    const char* format = nullptr;
    kes::ExportOptions options;
    bool dpiGiven = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // --portrait is the only option without a value, so it is tested before hasValue and may
        // be the last word.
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
            // Each --page appends, so repeated ids keep the order given and become the PDF's page
            // order.
            if (!ParseNumber(argv[++i], 0xFFFFFFFFul, id)) {
                return UsageBecause("--page takes a page id (a number)");
            }
            options.pageIds.push_back(uint32_t(id));
        } else if (arg == "--paper") {
            // Matched case-insensitively, so "A4" and "a4" both work.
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
            // A value below 72 still parses but is refused here, so "071" fails as 71.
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
    // An empty --format word counts as no --format. The kind then comes from OUT's last dot:
    // "Board.PDF" gives "pdf", and "dir.v2/out" gives "v2/out", which is refused.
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
        // Reached only for an unknown --format word, because an extension that is not pdf, svg or
        // png was already refused above.
        return UsageBecause("--format is pdf, svg or png");
    }
    // Only explicit --page lists are checked here; the default list is cut to one page further
    // down.
    if (options.format != kes::ExportFormat::Pdf && options.pageIds.size() > 1) {
        return UsageBecause("SVG and PNG take exactly one page");
    }
    // The default dpi stays in options for every format; only a --dpi actually given is tied to
    // PNG.
    if (dpiGiven && options.format != kes::ExportFormat::Png) {
        return UsageBecause("--dpi applies to PNG only");
    }

    auto project = std::make_unique<Project>();
    if (!ReadCliProject(file, *project)) {
        return 1;
    }
    // Every requested id is checked against the page table of the project just read, before any
    // output is opened.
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
            // SVG and PNG keep only the first page in page-table order.
            options.pageIds.resize(1);
        }
    }
    // Reached when the project has no pages and no --page was given.
    if (options.pageIds.empty()) {
        std::fprintf(stderr, "kestrine-cli: %s: the project has no page to export\n",
                     Printable(file).c_str());
        return 1;
    }

    // Never over the project file, nor over the editor's parts database. The output is opened
    // before anything is drawn, so a refusal costs nothing and leaves nothing behind.
    kes::platform::OutputFile out;
    std::string error;
    // This is the first step that touches the output path. Every usage and project error above
    // returns before it.
    if (!out.Open(output, ProtectedFiles({file}, nullptr), error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }

    // The window system is never needed: the drawing happens off any screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application exists, so notes printed during Qt's startup are silenced
    // too.
    qInstallMessageHandler(QuietQt);
    int qtArgc = 1;
    // Only the program name is passed, so Qt never sees or consumes the command's own options.
    // qtArgc and qtArgv must outlive app.
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    // Commit runs only when drawing succeeded, because || stops at the first failure; a failed
    // export never commits the output.
    if (!kes::ExportPages(*project, options, out, error) || !out.Commit(error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// The synopsis runs onto a second line, which in --help is indented by 22 instead of the default
// 20.
const Subcommand kExportCommand = {
    {"export"},
    {{.synopsis = "export FILE --output OUT [--format pdf|svg|png] [--page ID]...\n"
                  "[--paper a4|a3|letter] [--portrait] [--dpi N]",
      .description = "write pages as Print Page draws them: a PDF of every\n"
                     "page (or the --page ids, in that order), or an SVG or\n"
                     "PNG of one page (the first, or --page); the format\n"
                     "follows OUT's extension unless --format is given; A4\n"
                     "landscape unless --paper or --portrait say otherwise;\n"
                     "--dpi (PNG only, 72 to 1200, default 300). OUT is\n"
                     "replaced only by a complete file. No display needed.",
      .helpIndent = 22}},
    "0 the output was written; 1 the project file is refused, a page id is\n"
    "unknown, or the output is refused or cannot be written; 2 a wrong call",
    Export,
};
