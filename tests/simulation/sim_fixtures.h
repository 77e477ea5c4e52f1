// Circuits for the simulation tests, built with the document's own records: each component's
// pins are tied to nets by a short wire and a label naming the net ("GND" is ground).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/project.h"
#include "document/simulation_setup.h"

namespace kes::test {

class Circuit {
  public:
    Circuit();
    // A component whose pins, in pin order, are on the named nets; gives its object id.
    uint32_t Part(uint32_t symbol, std::u16string_view reference, std::u16string_view value,
                  const std::vector<std::string>& nets);
    // The component's own model text, stored as the editor stores it (unchecked here, as a file
    // may carry it).
    void Model(uint32_t componentId, std::string_view text);
    void Setup(const SimulationSetup& setup);
    Project& project() { return *project_; }

  private:
    std::unique_ptr<Project> project_;
    int32_t column_ = 0;
};

// A divider: V1 (DC volts) from IN to GND, R1 from IN to OUT, R2 from OUT to GND.
Circuit Divider(std::u16string_view volts, std::u16string_view r1, std::u16string_view r2);
// A low-pass: V1 (value) from IN to GND, R1 from IN to OUT, C1 from OUT to GND.
Circuit LowPass(std::u16string_view source, std::u16string_view r, std::u16string_view c);

}  // namespace kes::test
