// What the writers share: texts of the document in UTF-8, and names made safe for a format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "connectivity/connectivity.h"
#include "document/project.h"
#include "platform/printable.h"
#include "platform/utf8.h"
#include "symbols/symbol_pins.h"

namespace kes::netlist {

// The texts of a component in UTF-8.
inline std::string Reference(const SchematicObject& o) {
    return platform::FieldUtf8(o.reference, kReferenceUnits);
}
inline std::string Value(const SchematicObject& o) {
    return platform::FieldUtf8(o.value, kValueUnits);
}
std::string PageName(const Project& project, uint32_t pageId);

// The project's objects by id.
class ObjectIndex {
  public:
    explicit ObjectIndex(const Project& project);
    const SchematicObject* Find(uint32_t id) const;

  private:
    const Project& project_;
    std::unordered_map<uint32_t, uint32_t> rows_;
};

// Power symbols and page connectors name nets; they are not parts of the circuit.
bool IsNetNamer(uint32_t symbol);

// The nets of the circuit: those that join a pin of a part (not of a power symbol or page
// connector) to another pin. Every format reports this count, whatever else its file holds: a
// stray wire, a power symbol standing alone and a pin joined to nothing connect nothing, while
// the nets of a part that a format has no element for are still the circuit's.
size_t CircuitNetCount(const Project& project, const Connectivity& nets);

// How a format treats names: which bytes may stay (the others become '_'), whether names that
// differ only in case clash, and names it keeps for itself (lower case when case is ignored).
struct NameRules {
    bool (*keep)(unsigned char byte);
    bool ignoreCase;
    std::vector<std::string> reserved;
    std::string empty;  // the name of an empty one
};

// Safe names, one for each of `names` and all different: a name that is safe as it stands keeps
// it, the others become their safe form, with "_2", "_3"... added where that is taken. Where
// `given` is not empty, only the names it marks (the user's own) are served before the others,
// so that a name the program made up never takes one the user wrote.
std::vector<std::string> SafeNames(const std::vector<std::string>& names, const NameRules& rules,
                                   const std::vector<bool>& given = {});

// Text for a comment of a line-based format: control characters become '?'.
inline std::string CommentText(std::string_view text) {
    return platform::MaskControls(std::string(text));
}

}  // namespace kes::netlist
