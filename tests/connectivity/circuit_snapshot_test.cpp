#include "connectivity/circuit_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/history.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// A resistor between two wires, one of them labelled, and a ground.
std::unique_ptr<Project> Divider() {
    auto p = NewProject(1);
    Append(*p, Component(1, 1, 10, 10, kResistor, u"R1", u"4k7 \u03a9"));
    Append(*p, Wire(2, 1, 6, 10, 0, 10));
    Append(*p, Wire(3, 1, 14, 10, 20, 10));
    Append(*p, Label(4, 1, 18, 10, u"OUT"));
    Append(*p, Component(5, 1, 0, 18, kGnd, u"#PWR1"));
    Append(*p, Wire(6, 1, 0, 10, 0, 14));
    EXPECT_TRUE(ValidateProject(*p));
    return p;
}

std::vector<std::string> NetNames(const CircuitSnapshot& c) {
    std::vector<std::string> names;
    for (const Net& n : c.nets.nets) {
        names.push_back(n.name);
    }
    return names;
}

TEST(CircuitSnapshot, HoldsTheNetsAndEveryComponentByIdInUtf8) {
    const auto p = Divider();
    const CircuitSnapshot c = ComputeCircuitSnapshot(*p);
    const Connectivity plain = ComputeConnectivity(*p);
    ASSERT_EQ(NetNames(c).size(), plain.nets.size());
    ASSERT_EQ(c.parts.size(), plain.components.size());
    for (size_t k = 0; k < c.parts.size(); ++k) {
        EXPECT_EQ(c.parts[k].id, plain.components[k].componentId);
        EXPECT_EQ(c.parts[k].pinNets, plain.components[k].pinNets);
    }

    const SnapshotPart* r1 = c.Part(1);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->reference, "R1");
    EXPECT_EQ(r1->value, "4k7 \xce\xa9");
    EXPECT_EQ(r1->symbol, kResistor);
    EXPECT_EQ(c.Part(2), nullptr) << "a wire is no component";
    EXPECT_EQ(c.Part(99), nullptr);

    // Wires, junctions and labels find their net; the pins of R1 are on the same nets.
    ASSERT_NE(c.NetOf(3), nullptr);
    EXPECT_EQ(c.NetOf(3)->name, "OUT");
    EXPECT_EQ(c.NetOf(4), c.NetOf(3));
    ASSERT_NE(c.NetOf(2), nullptr);
    EXPECT_EQ(c.NetOf(2)->name, "GND");
    EXPECT_EQ(c.NetOf(6), c.NetOf(2));
    EXPECT_EQ(&c.nets.nets[size_t(r1->pinNets[0])], c.NetOf(2));
    EXPECT_EQ(&c.nets.nets[size_t(r1->pinNets[1])], c.NetOf(3));
    EXPECT_EQ(c.NetOf(1), nullptr) << "a component lies on no net of its own";
}

TEST(CircuitSnapshotCache, KeepsTheSnapshotUntilTheProjectChanges) {
    auto p = Divider();
    CircuitSnapshotCache cache;
    const std::shared_ptr<const CircuitSnapshot> first = cache.Get(*p);
    EXPECT_EQ(cache.Get(*p), first) << "an unchanged project reuses its snapshot";
    EXPECT_EQ(cache.computed(), 1u);

    // An edit through the history: wire 3 no longer reaches R1, so OUT loses its pin.
    EditHistory history{};
    SchematicObject moved = p->objects[2];
    moved.x1 = 15;
    ASSERT_TRUE(CommitReplace(*p, history, &moved, 1));
    const std::shared_ptr<const CircuitSnapshot> edited = cache.Get(*p);
    EXPECT_NE(edited, first);
    EXPECT_EQ(cache.computed(), 2u);
    EXPECT_NE(NetNames(*edited), NetNames(*first));
    EXPECT_EQ(NetNames(*edited), NetNames(ComputeCircuitSnapshot(*p)));
    EXPECT_EQ(edited->NetOf(3)->pins.size(), 0u);
    EXPECT_EQ(first->NetOf(3)->pins.size(), 1u) << "a snapshot given out never changes";

    // Undo brings the first circuit's nets back, in a snapshot of its own.
    ASSERT_TRUE(HistoryUndo(*p, history));
    const std::shared_ptr<const CircuitSnapshot> undone = cache.Get(*p);
    EXPECT_NE(undone, edited);
    EXPECT_EQ(NetNames(*undone), NetNames(*first));

    // A change of a value alone leaves the nets but not the snapshot.
    SetText(p->objects[0].value, kValueUnits, u"10k");
    const std::shared_ptr<const CircuitSnapshot> revalued = cache.Get(*p);
    EXPECT_NE(revalued, undone);
    EXPECT_EQ(revalued->Part(1)->value, "10k");

    // A project put in the place of the old one (Open, a recovered copy), and an emptied one.
    std::memcpy(p.get(), Divider().get(), sizeof(Project));
    SetText(p->objects[0].reference, kReferenceUnits, u"R9");
    EXPECT_EQ(cache.Get(*p)->Part(1)->reference, "R9");
    p->objectCount = 0;
    EXPECT_TRUE(cache.Get(*p)->nets.nets.empty());
    EXPECT_EQ(cache.computed(), 6u);
    HistoryReset(history);
}

}  // namespace
}  // namespace kes
