// kestrine-cli erc: the design check of a project file, as Design > Run Design Check runs it,
// for scripts and CI.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "document/project.h"
#include "erc/erc.h"

#include "cli.h"

namespace {

int Erc(int argc, char** argv) {
    bool json = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0 && !json) {
            json = true;
        } else {
            return UsageBecause(("unknown option: " + std::string(argv[i])).c_str());
        }
    }
    if (!StandardOutputAllowed(ProtectedFiles({argv[2]}, nullptr))) {
        return 1;
    }
    auto project = std::make_unique<kes::Project>();
    if (!ReadCliProject(argv[2], *project)) {
        return 1;
    }
    const std::vector<kes::Finding> findings = kes::CheckDesign(*project);
    if (json) {
        std::fputs(kes::FindingsJson(*project, findings).c_str(), stdout);
    } else {
        for (const kes::Finding& f : findings) {
            std::puts(kes::FindingLine(*project, f).c_str());
        }
    }
    // Warnings and notes alone let a build go on; an error stops it.
    const int printed = Finish();
    return printed != 0 || kes::CountFindings(findings, kes::Severity::Error) != 0 ? 1 : 0;
}

}  // namespace

const Subcommand kErcCommand = {
    {"erc"},
    {{"erc FILE [--json]",
      "run the design check of Design > Run Design Check on\n"
      "every page: one line per finding (PAGE:X,Y: SEVERITY:\n"
      "CODE: MESSAGE), or a JSON list with the same fields"}},
    "0 no errors were found (warnings and notes alone still give 0); 1 an\n"
    "error was found, the project file is refused, or standard output is\n"
    "refused or failed; 2 a wrong call",
    Erc,
};
