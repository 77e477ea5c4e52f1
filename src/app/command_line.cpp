/*
 * Turns the argument list into one action: run with an optional file, help, version, or usage with
 * an error line. Arguments are scanned left to right: anything that is not an option becomes a
 * file candidate, --help, --version and an unknown option return at once, and the toolkit's own
 * options are skipped together with their values, so they neither count as files nor fail. The
 * number of files is checked only after the whole scan.
 */
#include "app/command_line.h"

#include <array>
#include <string_view>

namespace kes {
namespace {

// The toolkit's own options (written with one dash or two), which it removes from the command
// line when the application object is made. Those of the first list take the next argument as
// their value, or one after "=".
constexpr std::array<std::string_view, 16> kWindowSystemOptionsWithValue = {"platform",
                                                                            "platformpluginpath",
                                                                            "platformtheme",
                                                                            "plugin",
                                                                            "qwindowgeometry",
                                                                            "geometry",
                                                                            "qwindowicon",
                                                                            "icon",
                                                                            "qwindowtitle",
                                                                            "title",
                                                                            "name",
                                                                            "session",
                                                                            "display",
                                                                            "visual",
                                                                            "style",
                                                                            "stylesheet"};
// These take no value; the same one-or-two-dash rule applies, and anything after an "=" is
// ignored.
constexpr std::array<std::string_view, 6> kWindowSystemFlags = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger"};

// A plain linear search; both lists are short.
template <size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

// The result's file stays empty; only action and error are set.
EditorCommandLine UsageBecause(std::string error) {
    EditorCommandLine result;
    result.action = EditorCommandLine::Action::Usage;
    result.error = std::move(error);
    return result;
}

}  // namespace

EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // A lone "-" is a name like any other (the editor reads no standard input, so it is
        // refused later as a file that cannot be opened).
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            // Reached for anything after "--", for arguments shorter than two characters, and for
            // those not starting with a dash.
            files.push_back(arg);
            continue;
        }
        // Only the first "--" ends the options; a later "--" is kept as a file name by the check
        // above.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once, so files already gathered and every argument after this one go
        // unexamined.
        if (arg == "--help" || arg == "-h") {
            return {EditorCommandLine::Action::Help, {}, {}};
        }
        if (arg == "--version") {
            return {EditorCommandLine::Action::Version, {}, {}};
        }
        std::string_view name(arg);
        // One dash or two are stripped alike: "-platform" and "--platform" both give "platform",
        // while "---x" gives "-x", which matches no list.
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        const size_t equals = name.find('=');
        const bool inlineValue = equals != std::string_view::npos;
        // substr with npos keeps the whole name when there is no "="; "--style=fusion" gives
        // "style".
        name = name.substr(0, equals);
        if (Contains(kWindowSystemOptionsWithValue, name)) {
            // Without "=", the next argument is the value and is skipped by advancing i: "-display
            // :0 a.kschm" leaves only a.kschm as a file. When the option is the last argument, the
            // call is a usage error.
            if (!inlineValue && ++i >= arguments.size()) {
                return UsageBecause("missing value: " + arg);
            }
            continue;
        }
        if (Contains(kWindowSystemFlags, name)) {
            continue;
        }
        return UsageBecause("unknown option: " + arg);
    }
    // Checked after the scan, so an unknown option anywhere is reported ahead of too many files.
    if (files.size() > 1) {
        return UsageBecause("give at most one project file");
    }
    // The default action is Run; with no file the editor starts untitled.
    EditorCommandLine result;
    if (!files.empty()) {
        result.file = files.front();
    }
    return result;
}

// The usage line comes first, then the description of each argument and the exit statuses.
std::string EditorHelpText() {
    return std::string(kEditorUsage) +
           "\n"
           "Kestrine: draw multi-page electronic schematics and keep them in .kschm project "
           "files.\n"
           "\n"
           "  FILE        a project to open at start-up, as File > Open Project would; a file\n"
           "              that cannot be opened is named in a message and the editor starts\n"
           "              with an untitled project\n"
           "  --help      print this text and exit\n"
           "  --version   print the version and exit\n"
           "  --          what follows is a file name, even when it begins with a dash\n"
           "\n"
           "Qt's own options (such as -platform NAME, -display DISPLAY, -style NAME) are\n"
           "accepted. KESTRINE_ISQL_HOME names the directory of the parts database.\n"
           "\n"
           "Exit status: 0 after a normal end or --help or --version; 1 when start-up fails\n"
           "(for example without a usable display); 2 for a wrong call.\n";
}

}  // namespace kes
