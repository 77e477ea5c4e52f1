// The editor's command line: at most one project file, --help and --version, and the window
// system's own options, which the toolkit takes out itself. Read before any window exists, so
// that --help, --version and a wrong call answer without a display.
#pragma once

#include <string>
#include <vector>

namespace kes {

struct EditorCommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::string file;   // Run: the project to open at the end of start-up; empty for none
    std::string error;  // Usage: what is wrong, for a line before the usage text
};

// arguments without the program's name. "--" ends the options: whatever follows is a file name.
EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& arguments);

inline constexpr char kEditorUsage[] = "usage: kestrine [Qt options] [FILE]\n";

// The text of --help (kEditorUsage first).
std::string EditorHelpText();

}  // namespace kes
