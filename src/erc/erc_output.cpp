// The design check's findings as text for people and scripts.
#include <cstdio>

#include "erc/erc.h"
#include "platform/json_text.h"
#include "platform/printable.h"

namespace kes {
namespace {

// A JSON string that is safe on a terminal too, as the text lines are.
std::string Json(std::string_view s) {
    return platform::JsonString(s, platform::JsonReader::Terminal);
}

}  // namespace

std::string FindingLine(const Project& project, const Finding& f) {
    char position[48];
    // The buffer holds two 32-bit numbers of up to 11 characters each plus the four separators; x
    // = -5, y = 12 gives ":-5,12: ".
    std::snprintf(position, sizeof position, ":%d,%d: ", f.x, f.y);
    return platform::PrintableName(FindingPageName(project, f.pageId)) + position +
           SeverityName(f.severity) + ": " + f.code + ": " + platform::PrintableName(f.message);
}

std::string FindingsJson(const Project& project, const std::vector<Finding>& findings) {
    std::string out = "[";
    for (size_t k = 0; k < findings.size(); ++k) {
        const Finding& f = findings[k];
        char numbers[96];
        // The numeric fields are formatted here so they land between "page" and "objects", keeping
        // the field order the header lists.
        std::snprintf(numbers, sizeof numbers, ", \"pageId\": %u, \"x\": %d, \"y\": %d", f.pageId,
                      f.x, f.y);
        // Each object starts on its own indented line, with commas between them and none after the
        // last.
        out += k == 0 ? "\n  " : ",\n  ";
        out += "{\"code\": " + Json(f.code) + ", \"severity\": " + Json(SeverityName(f.severity)) +
               ", \"message\": " + Json(f.message) +
               ", \"page\": " + Json(FindingPageName(project, f.pageId)) + numbers +
               ", \"objects\": [";
        for (size_t i = 0; i < f.objectIds.size(); ++i) {
            // Ids are joined by ", " with nothing before the first, so ids 3 and 7 give [3, 7].
            out += (i == 0 ? "" : ", ") + std::to_string(f.objectIds[i]);
        }
        out += "]}";
    }
    // An empty list comes out as "[]\n"; otherwise the closing bracket goes on its own line.
    return out + (findings.empty() ? "]\n" : "\n]\n");
}

}  // namespace kes
