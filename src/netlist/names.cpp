/*
 * Provides helpers shared by the writers: component and page texts in UTF-8, an id-to-object
 * lookup, the circuit's net count, and the making of safe, distinct names. SafeNames works in two
 * passes over one set of taken keys, which starts out holding the reserved names. In the first
 * pass, names that are already safe (and marked as given, where `given` is used) claim themselves.
 * In the second pass, every other name takes its safe form, with a numeric suffix added until it
 * is free. When case is ignored, keys are ASCII-lowercased, so names that differ only in case
 * collide.
 */
#include "netlist/names.h"

#include <unordered_set>

#include "platform/platform.h"
#include "symbols/symbol_definition.h"

namespace kes::netlist {
namespace {

// Only ASCII letters are folded; bytes of multi-byte UTF-8 characters are compared exactly as they
// are.
std::string Key(const std::string& name, bool ignoreCase) {
    if (!ignoreCase) {
        return name;
    }
    std::string key = name;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return key;
}

// Bytes that the rules keep are copied, and each other byte becomes '_'. For example, "R 1" with
// the space rejected gives "R_1".
std::string SafeForm(const std::string& name, const NameRules& rules) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (rules.keep(c)) {
            out += char(c);
            ++i;
            continue;
        }
        out += '_';
        ++i;
        // A character of several bytes becomes one '_'.
        while (c >= 0xC0 && i < name.size() &&
               (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    // An input that yields nothing, such as an empty name, falls back to the rules' name for an
    // empty one.
    return out.empty() ? rules.empty : out;
}

}  // namespace

std::string PageName(const Project& project, uint32_t pageId) {
    for (uint32_t i = 0; i < project.pageCount; ++i) {
        if (project.pages[i].id == pageId) {
            return platform::FieldUtf8(project.pages[i].name, kPageNameUnits);
        }
    }
    return {};
}

// Maps each object id to its row in project.objects; with a duplicate id the first row wins,
// because emplace does not overwrite.
ObjectIndex::ObjectIndex(const Project& project) : project_(project) {
    rows_.reserve(project.objectCount);
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        rows_.emplace(project.objects[i].id, i);
    }
}

const SchematicObject* ObjectIndex::Find(uint32_t id) const {
    const auto it = rows_.find(id);
    // The returned pointer points into the project's object array, which the index holds only by
    // reference.
    return it == rows_.end() ? nullptr : &project_.objects[it->second];
}

bool IsNetNamer(uint32_t symbol) {
    const SymbolDefinition* d = FindSymbol(symbol);
    return d != nullptr && NamesNet(*d);
}

size_t CircuitNetCount(const Project& project, const Connectivity& nets) {
    const ObjectIndex objects(project);
    size_t count = 0;
    for (const Net& net : nets.nets) {
        if (net.pins.size() < 2) {
            continue;  // a pin joined to nothing, a stray wire
        }
        for (const NetPin& pin : net.pins) {
            const SchematicObject* o = objects.Find(pin.componentId);
            // A net counts once, at its first valid pin on a component that does not name nets. A
            // resistor pin joined to a power symbol counts; two page connectors alone do not.
            if (o != nullptr && pin.pin < SymbolPins(o->symbol).size() && !IsNetNamer(o->symbol)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

std::vector<std::string> SafeNames(const std::vector<std::string>& names, const NameRules& rules,
                                   const std::vector<bool>& given) {
    std::vector<std::string> out(names.size());
    std::unordered_set<std::string> taken;
    for (const std::string& r : rules.reserved) {
        taken.insert(r);
    }
    // Names that are safe as they stand are served first, so that a name made safe never takes
    // one that the user gave.
    std::vector<size_t> later;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string safe = SafeForm(names[i], rules);
        // When `given` is empty, every name may go first; otherwise an index past its end counts
        // as not given.
        const bool first = given.empty() || (i < given.size() && given[i]);
        // Because of short-circuiting, the key is claimed only by a safe name that may go first. A
        // duplicate fails the insert and moves to the second pass.
        if (first && safe == names[i] && taken.insert(Key(safe, rules.ignoreCase)).second) {
            out[i] = safe;
        } else {
            later.push_back(i);
        }
    }
    for (size_t i : later) {
        const std::string base = SafeForm(names[i], rules);
        std::string candidate = base;
        // Suffixes start at 2: a second "N1" becomes "N1_2", or "N1_3" if that is taken too. Each
        // candidate is checked against every key claimed so far.
        for (unsigned n = 2; !taken.insert(Key(candidate, rules.ignoreCase)).second; ++n) {
            candidate = base + "_" + std::to_string(n);
        }
        out[i] = candidate;
    }
    return out;
}

}  // namespace kes::netlist
