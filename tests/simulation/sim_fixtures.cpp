/*
 * Builds small test circuits in a fresh project, with each component placed 20 units further along
 * x and each pin tied to its net by a two-unit wire stub that ends in a net label. Part adds the
 * component and then one wire and one label per pin. Model and Setup write fields onto a component
 * or onto the project-wide fields record. Divider and LowPass each make three Part calls on one
 * Circuit.
 */
#include "sim_fixtures.h"

#include <gtest/gtest.h>

#include "document/extensions.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_pins.h"

namespace kes::test {

Circuit::Circuit() : project_(NewProject()) {}

uint32_t Circuit::Part(uint32_t symbol, std::u16string_view reference, std::u16string_view value,
                       const std::vector<std::string>& nets) {
    // column_ starts at 0, so the first part sits at x=20, the second at 40 and the third at 60.
    column_ += 20;
    // The id is read before Append, which moves nextObjectId past it, so the returned id is the
    // component's own.
    const uint32_t id = project_->nextObjectId;
    const SchematicObject part = Component(id, 1, column_, 0, symbol, reference, value);
    Append(*project_, part);
    const auto pins = SymbolPins(symbol);
    // A count mismatch records a failure but does not stop the helper; the loop then wires only as
    // many pins as both lists cover.
    EXPECT_EQ(pins.size(), nets.size());
    for (size_t p = 0; p < pins.size() && p < nets.size(); ++p) {
        const PinPoint at = PinPosition(part, pins[p]);
        // The stub runs outward along the pin's dominant axis, and ties go horizontal. A pin at
        // (-10,3) gets dx=-2, dy=0; a pin at (0,5) gets dx=0, dy=2.
        const bool across = std::abs(pins[p].x) >= std::abs(pins[p].y);
        const int32_t dx = across ? (pins[p].x < 0 ? -2 : 2) : 0;
        const int32_t dy = across ? 0 : (pins[p].y < 0 ? -2 : 2);
        Append(*project_, Wire(project_->nextObjectId, 1, at.x, at.y, at.x + dx, at.y + dy));
        // The label sits at the wire's far end, not on the pin, and Append gives each record the
        // next free id.
        Append(*project_, Label(project_->nextObjectId, 1, at.x + dx, at.y + dy, Wide(nets[p])));
    }
    return id;
}

void Circuit::Model(uint32_t componentId, std::string_view text) {
    // ASSERT_TRUE in a void helper returns only from Model; the calling test keeps running, with a
    // fatal failure recorded.
    ASSERT_TRUE(FieldSet(*project_, componentId, FieldTag::SpiceModel, text));
}

void Circuit::Setup(const SimulationSetup& setup) {
    ASSERT_TRUE(FieldSet(*project_, kProjectFieldsId, FieldTag::SimulationSetup,
                         EncodeSimulationSetup(setup)));
}

Circuit Divider(std::u16string_view volts, std::u16string_view r1, std::u16string_view r2) {
    Circuit c;
    c.Part(kVoltageSource, u"V1", volts, {"IN", "GND"});
    c.Part(kResistor, u"R1", r1, {"IN", "OUT"});
    c.Part(kResistor, u"R2", r2, {"OUT", "GND"});
    return c;
}

Circuit LowPass(std::u16string_view source, std::u16string_view r, std::u16string_view c) {
    Circuit circuit;
    circuit.Part(kVoltageSource, u"V1", source, {"IN", "GND"});
    circuit.Part(kResistor, u"R1", r, {"IN", "OUT"});
    circuit.Part(kCapacitor, u"C1", c, {"OUT", "GND"});
    return circuit;
}

}  // namespace kes::test
