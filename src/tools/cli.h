// What the subcommands of kestrine-cli share: the usage text, JSON strings and the last check that
// what was printed reached its destination.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// kestrine-cli parts import|export|stats|find|optimize ...
int Parts(int argc, char** argv);
// kestrine-cli netlist FILE --output OUT [--format spice|pcb|json|sqlite]
int Netlist(int argc, char** argv);
// kestrine-cli erc FILE [--json]
int Erc(int argc, char** argv);
// kestrine-cli bom FILE --output OUT [--format csv|json] [--home DIR]
int Bom(int argc, char** argv);
// kestrine-cli simulate FILE [--op | --tran STEP STOP | --ac POINTS FSTART FSTOP] [--output OUT]
int Simulate(int argc, char** argv);

namespace kes {
struct Project;
}
// Reads a project file strictly; a refusal is explained on standard error.
bool ReadCliProject(const char* file, kes::Project& project);
