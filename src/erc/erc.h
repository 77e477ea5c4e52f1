// The design check: rules that find the likely mistakes in a circuit before a board is made.
// Each rule is a small function over a project and its nets; what it finds are plain records
// that the editor's list, the page markers and kestrine-cli all read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "connectivity/connectivity.h"
#include "document/project.h"

namespace kes {

enum class Severity : uint8_t { Error, Warning, Info };

struct Finding {
    std::string code;  // stable, for scripts: "unconnected-pin", "dangling-wire", ...
    Severity severity;
    std::string message;              // UTF-8; names the objects concerned
    uint32_t pageId;                  // the page to look at
    int32_t x, y;                     // the grid position on that page
    std::vector<uint32_t> objectIds;  // the objects concerned, ascending
};

// "error", "warning", "info".
const char* SeverityName(Severity severity);

// Every finding of a valid project, ordered by page (in the page table's order), then by
// position (row, then column), then by code.
std::vector<Finding> CheckDesign(const Project& project);
std::vector<Finding> CheckDesign(const Project& project, const Connectivity& nets);

size_t CountFindings(const std::vector<Finding>& findings, Severity severity);

// The name of the page `pageId` in UTF-8 (empty for a page that is not in the project).
std::string FindingPageName(const Project& project, uint32_t pageId);

// One finding as a line for people and scripts: "PAGE:X,Y: error: CODE: MESSAGE", control
// characters in the page's name and in the message escaped so that a line stays one line.
std::string FindingLine(const Project& project, const Finding& finding);
// Every finding as a JSON list of objects with the same fields (code, severity, message, page,
// pageId, x, y, objects), followed by a line end.
std::string FindingsJson(const Project& project, const std::vector<Finding>& findings);

}  // namespace kes
