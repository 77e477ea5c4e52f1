/*
 * Builds a project's circuit and keeps it for reuse. ComputeCircuitSnapshot runs the connectivity,
 * records each component with its reference, value and pin nets, and builds two id-sorted pair
 * tables that Part and NetOf search by binary search. The cache's Get recomputes only when the
 * object table's bytes differ from the copy it kept; otherwise it hands out the same shared
 * snapshot.
 */
#include "connectivity/circuit_snapshot.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace kes {
namespace {

// The pairs must be sorted by id. Searching for {id, 0} finds the first pair of that id: in [(3,
// 0), (7, 1)], id 7 gives (7, 1), while id 5 lands on (7, 1) and yields null.
template <class Pairs>
const std::pair<uint32_t, uint32_t>* Lookup(const Pairs& pairs, uint32_t id) {
    const auto it =
        std::lower_bound(pairs.begin(), pairs.end(), std::pair<uint32_t, uint32_t>{id, 0});
    return it != pairs.end() && it->first == id ? &*it : nullptr;
}

}  // namespace

const SnapshotPart* CircuitSnapshot::Part(uint32_t componentId) const {
    const auto* found = Lookup(partById, componentId);
    return found != nullptr ? &parts[found->second] : nullptr;
}

const Net* CircuitSnapshot::NetOf(uint32_t objectId) const {
    const auto* found = Lookup(netByObject, objectId);
    return found != nullptr ? &nets.nets[found->second] : nullptr;
}

CircuitSnapshot ComputeCircuitSnapshot(const Project& project) {
    CircuitSnapshot c;
    c.nets = ComputeConnectivity(project);
    // The count is clamped to kMaxObjects, as in ComputeConnectivity, so that both walks see the
    // same components.
    const uint32_t count = std::min(project.objectCount, kMaxObjects);
    c.parts.reserve(c.nets.components.size());
    size_t k = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!IsKind(o, ObjectKind::Component)) {
            continue;
        }
        // The connectivity lists every component in table order, so the two walk together.
        const ComponentNets& cn = c.nets.components[k++];
        c.parts.push_back({o.id, o.symbol, o.pageId,
                           platform::FieldUtf8(o.reference, kReferenceUnits),
                           platform::FieldUtf8(o.value, kValueUnits), cn.pinNets});
        // The index is taken before the sort, which reorders only the pairs and never the parts.
        c.partById.emplace_back(o.id, uint32_t(c.parts.size() - 1));
    }
    std::sort(c.partById.begin(), c.partById.end());
    // An object that lies on no net gets no pair here, so NetOf returns null for it.
    for (uint32_t n = 0; n < c.nets.nets.size(); ++n) {
        for (uint32_t id : c.nets.nets[n].objects) {
            c.netByObject.emplace_back(id, n);
        }
    }
    std::sort(c.netByObject.begin(), c.netByObject.end());
    return c;
}

std::shared_ptr<const CircuitSnapshot> CircuitSnapshotCache::Get(const Project& project) {
    const uint32_t count = std::min(project.objectCount, kMaxObjects);
    // The records hold no padding, so equal bytes are equal objects.
    const bool same = circuit_ != nullptr && objects_.size() == count &&
                      (count == 0 || std::memcmp(objects_.data(), project.objects,
                                                 count * sizeof(SchematicObject)) == 0);
    // Replacing circuit_ leaves any earlier snapshot alive for callers still holding it. The count
    // == 0 guard keeps memcmp away from possibly null pointers.
    if (!same) {
        circuit_ = std::make_shared<const CircuitSnapshot>(ComputeCircuitSnapshot(project));
        objects_.assign(project.objects, project.objects + count);
        ++computed_;
    }
    return circuit_;
}

// computed_ is kept, so the count survives a Clear; the next Get always recomputes.
void CircuitSnapshotCache::Clear() {
    circuit_.reset();
    objects_.clear();
}

}  // namespace kes
