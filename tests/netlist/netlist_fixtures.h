// Nets made by hand for the writers' tests, so that each writer is checked on its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "connectivity/connectivity.h"
#include "document/project.h"

namespace kes::test {

struct NetSpec {
    std::string name;
    std::vector<std::pair<uint32_t, uint32_t>> pins;  // (component id, pin index)
};

// The connectivity of `project` with these nets (the one named "GND" is the ground, names from
// "N-" are generated, the others a label's); every pin that no net names is alone on a net
// "N-REF-NUMBER". Nets are sorted by name.
Connectivity HandMadeNets(const Project& project, std::vector<NetSpec> nets);

}  // namespace kes::test
