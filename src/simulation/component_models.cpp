#include "simulation/component_models.h"

#include <map>
#include <string>

#include "document/extensions.h"
#include "netlist/names.h"
#include "platform/platform.h"
#include "simulation/model_text.h"

namespace kes {
namespace {

// The writer's own models are named so; a component's model of such a name is renamed, as is
// one whose name another component's different model already has.
bool WritersName(std::string_view lowerName) {
    return lowerName.starts_with("kes_") || lowerName.starts_with("xtal_");
}

}  // namespace

std::vector<SpiceComponentModel> ComponentSpiceModels(const Project& project) {
    const netlist::ObjectIndex objects(project);
    std::vector<SpiceComponentModel> models;
    std::map<std::string, std::string> taken;  // lower-case deck name -> the text it names
    for (const FieldView& field : LiveFields(project)) {
        if (field.tag != FieldTag::SpiceModel || field.objectId == kProjectFieldsId) {
            continue;
        }
        // Power symbols and page connectors name nets; any other component is a part of the
        // circuit.
        const SchematicObject* o = objects.Find(field.objectId);
        if (o == nullptr || !IsKind(*o, ObjectKind::Component) || netlist::IsNetNamer(o->symbol)) {
            continue;
        }
        SpiceModelInfo info;
        std::string reason;
        if (!ParseSpiceModelText(field.bytes, info, reason)) {
            SpiceComponentModel refused;
            refused.componentId = field.objectId;
            refused.refused = reason;
            models.push_back(std::move(refused));
            continue;
        }
        const std::string base =
            WritersName(platform::AsciiLower(info.name)) ? "U_" + info.name : info.name;
        std::string name, text;
        for (int n = 1;; ++n) {
            name = n == 1 ? base : base + "_" + std::to_string(n);
            text = name == info.name ? info.text : RenameSpiceModel(info, name);
            const auto it = taken.find(platform::AsciiLower(name));
            if (it == taken.end() || it->second == text) {
                taken[platform::AsciiLower(name)] = text;
                break;
            }
        }
        models.push_back({field.objectId, info.subcircuit, name, info.type, info.ports, text, {}});
    }
    return models;
}

}  // namespace kes
