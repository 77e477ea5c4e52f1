// What the subcommands of kestrine-cli share: the table entry each one fills in, the usage text,
// JSON strings, reading a project and the last check that what was printed reached its
// destination.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One way of calling a subcommand, as the usage lines and --help show it. The usage and --help
// are put together from these, so a call is written down once.
struct CallForm {
    // The words after "kestrine-cli"; a '\n' starts a continuation line, indented by 20 in the
    // usage and by helpIndent in --help.
    std::string_view synopsis = {};
    // What it does, for --help: lines ('\n' between them) in the column of descriptions, beside
    // the synopsis where it is short enough, otherwise under it.
    std::string_view description = {};
    // The usage shows it after the form before it on the same line.
    bool sameUsageLine = false;
    bool inUsage = true;
    bool inHelp = true;
    int helpIndent = 20;
};

// A subcommand: the words that choose it, how it is called, its exit codes and what runs it.
struct Subcommand {
    std::vector<std::string_view> names = {};  // argv[1]
    std::vector<CallForm> forms = {};
    // Its entry under "Exit codes:" in --help: lines, '\n' between them.
    std::string_view exitCodes = {};
    // Called with the whole command line (argv[1] one of names, argc at least leastArgs).
    int (*run)(int argc, char** argv) = nullptr;
    int leastArgs = 3;
};

// Each in its own file; kestrine_cli.cpp lists them in the order the usage and --help show them.
extern const Subcommand kCheckInfoCommand;
extern const Subcommand kExportCommand;
extern const Subcommand kPartsCommand;
extern const Subcommand kNetlistCommand;
extern const Subcommand kErcCommand;
extern const Subcommand kBomCommand;
extern const Subcommand kSimulateCommand;

// The usage lines on standard error; gives the exit code of a wrong call (2).
int Usage();
// The reason, then the usage lines; gives 2.
int UsageBecause(const char* why);
// Exit 0 only when what was printed reached its destination.
int Finish();
// The files no output of a command may be, standard output included: its inputs, and the parts
// database files of every home it may touch: homeNamed (its --home, or nullptr) and the editor's
// own, which the environment names (kestrine-cli resolves it as the editor does), whichever of
// them the command uses.
std::vector<std::string> ProtectedFiles(std::vector<std::string> inputs, const char* homeNamed);
// For a command that prints on standard output: false, after saying why, when standard output
// is one of protect (the command's inputs): "info p.kschm >> p.kschm" would append to the
// project.
bool StandardOutputAllowed(const std::vector<std::string>& protect);
// s as a JSON string, quotes included, with what a terminal would act on escaped
// (platform::JsonString for a terminal).
std::string JsonString(std::string_view s);
// The text of a fixed field of capacity units (ending at its first zero) in UTF-8.
std::string FieldText(const char16_t* text, size_t capacity);

namespace kes {
struct Project;
}
// Reads a project file strictly; a refusal is explained on standard error. version, when given,
// gets the file's format version from the same read.
bool ReadCliProject(const char* file, kes::Project& project, unsigned* version = nullptr);
