// The circuit of a project as every feature reads it: its nets, and its components by id with
// the nets of their pins, their references and values in UTF-8. Computed once for a state of
// the project and shared by whoever asks while the project stays as it was (the netlists, the
// design check, the simulation, the waveform probe).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connectivity/connectivity.h"
#include "document/project.h"

namespace kes {

struct SnapshotPart {
    uint32_t id;  // the component's object id
    uint32_t symbol;
    uint32_t pageId;
    std::string reference;         // UTF-8
    std::string value;             // UTF-8, as written
    std::vector<int32_t> pinNets;  // by pin index: the index of the pin's net in nets.nets
};

struct CircuitSnapshot {
    Connectivity nets;
    std::vector<SnapshotPart> parts;  // every component, in object-table order

    // The component `componentId`, or null.
    const SnapshotPart* Part(uint32_t componentId) const;
    // The net that the wire, junction or label `objectId` lies on, or null.
    const Net* NetOf(uint32_t objectId) const;

    // (object id, index) pairs sorted by id, for the two lookups above.
    std::vector<std::pair<uint32_t, uint32_t>> partById;
    std::vector<std::pair<uint32_t, uint32_t>> netByObject;
};

CircuitSnapshot ComputeCircuitSnapshot(const Project& project);

// The circuit of one project, kept while the project stays as it was. The project's state is
// its object table (everything a circuit is made of), so the snapshot keeps the table it was
// computed from and is renewed as soon as the table differs by one byte: an edit, an undo, a
// project opened or recovered in its place. A stale circuit is never given out, whichever path
// changed the project.
class CircuitSnapshotCache {
  public:
    // The circuit of `project` as it is now.
    std::shared_ptr<const CircuitSnapshot> Get(const Project& project);
    // Forgets the snapshot (the project went).
    void Clear();
    // How many circuits were computed, for tests and measurements.
    uint64_t computed() const { return computed_; }

  private:
    std::shared_ptr<const CircuitSnapshot> circuit_;
    std::vector<SchematicObject> objects_;  // the table circuit_ was computed from
    uint64_t computed_ = 0;
};

}  // namespace kes
