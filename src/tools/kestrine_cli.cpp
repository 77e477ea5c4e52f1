// kestrine-cli: checks and prints project files from scripts, without the editor. Each
// subcommand lives in a file of its own and describes itself (cli.h); this file lists them and
// puts their descriptions together into the usage lines and --help.
#include <cstdio>
#include <string>
#include <string_view>

#include "cli.h"

namespace {

int Help(int argc, char** argv);

const Subcommand kHelpCommand = {
    {"--help"}, {{"--help", "this text"}}, "0, or 1 when the text could not be written", Help, 2,
};

// In the order the usage lines and --help show them.
const Subcommand* const kCommands[] = {
    &kCheckInfoCommand, &kExportCommand, &kPartsCommand,    &kNetlistCommand,
    &kErcCommand,       &kBomCommand,    &kSimulateCommand, &kHelpCommand,
};

constexpr std::string_view kHelpIntroduction =
    "kestrine-cli: read Kestrine project files (.kschm) from the command line.\n"
    "\n";

constexpr std::string_view kHelpOutputs =
    "\n"
    "OUT (of export, netlist, bom and simulate, and the CSV of parts export) may be \"-\" for\n"
    "standard output; a device or FIFO is written directly. An output that is a directory, a\n"
    "socket or one of the command's own inputs (the project file, the parts database of\n"
    "--home and of the editor's home) is refused and nothing is written. Every command\n"
    "refuses a standard output that is one of them (\">> FILE\"), before it prints anything.\n"
    "\n"
    "Exit codes:\n";

// The usage indents continuation lines of a synopsis under the subcommand; --help sets the
// descriptions in one column, and the exit codes in another.
constexpr size_t kUsageIndent = 20;
constexpr size_t kDescriptionColumn = 33;
constexpr size_t kExitCodesColumn = 16;

// text's lines ('\n' between them), each after the first on a new line indented by indent.
std::string Indented(std::string_view text, size_t indent) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') {
            out.append(indent, ' ');
        }
    }
    return out;
}

std::string UsageText() {
    std::string text = "usage: ";
    bool first = true;
    for (const Subcommand* command : kCommands) {
        for (const CallForm& form : command->forms) {
            if (!form.inUsage) {
                continue;
            }
            if (!first) {
                text += form.sameUsageLine ? " | " : " |\n       ";
            }
            first = false;
            text += "kestrine-cli " + Indented(form.synopsis, kUsageIndent);
        }
    }
    return text + "\n";
}

std::string HelpText() {
    std::string text(kHelpIntroduction);
    for (const Subcommand* command : kCommands) {
        for (const CallForm& form : command->forms) {
            if (!form.inHelp) {
                continue;
            }
            std::string call = "  kestrine-cli " + Indented(form.synopsis, size_t(form.helpIndent));
            const size_t lastLine = call.size() - (call.rfind('\n') + 1);
            // Beside the call where two blanks still separate them, otherwise under it.
            if (lastLine + 2 <= kDescriptionColumn) {
                call.append(kDescriptionColumn - lastLine, ' ');
            } else {
                call += '\n';
                call.append(kDescriptionColumn, ' ');
            }
            text += call + Indented(form.description, kDescriptionColumn) + "\n";
        }
    }
    text += kHelpOutputs;
    for (const Subcommand* command : kCommands) {
        std::string names;
        for (std::string_view name : command->names) {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
        names.resize(kExitCodesColumn - 2, ' ');
        text += "  " + names + Indented(command->exitCodes, kExitCodesColumn) + "\n";
    }
    return text;
}

int Help(int argc, char**) {
    if (argc != 2) {
        return Usage();
    }
    std::fputs(HelpText().c_str(), stdout);
    return Finish();
}

}  // namespace

int Usage() {
    std::fputs(UsageText().c_str(), stderr);
    return 2;
}

int UsageBecause(const char* why) {
    std::fprintf(stderr, "kestrine-cli: %s\n", why);
    return Usage();
}

int main(int argc, char** argv) {
    if (argc >= 2) {
        const std::string_view word = argv[1];
        for (const Subcommand* command : kCommands) {
            for (std::string_view name : command->names) {
                if (name == word && argc >= command->leastArgs) {
                    return command->run(argc, argv);
                }
            }
        }
    }
    return Usage();
}
