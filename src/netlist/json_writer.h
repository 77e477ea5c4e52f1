// The JSON netlist for scripts: {"nets": [...], "components": [...]} (the README shows it).
#pragma once

#include <string>
#include <string_view>

#include "netlist/netlist.h"

namespace kes {

std::string JsonNetlist(const Project& project, const Connectivity& nets, NetlistReport& report);

// s as a JSON string, quotes included: quotes, backslashes and control characters escaped, and
// bytes that are not UTF-8 replaced by U+FFFD, so the document is always valid JSON.
std::string JsonText(std::string_view s);

}  // namespace kes
