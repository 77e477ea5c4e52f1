// The decisions of the object dialog (placing and editing components and labels); the window
// system only shows its controls.
#pragma once

#include <string_view>

#include "document/project.h"

namespace kes {

struct ObjectDialogSetup {
    std::u16string_view caption;
    std::u16string_view valueLabel;
    std::u16string_view help;
    bool symbolEnabled;
    bool referenceEnabled;
};

inline constexpr int kDialogReferenceLimit = 15;
inline constexpr int kDialogValueLimit = 63;
inline constexpr char16_t kObjectDialogRefusal[] =
    u"Enter a nonempty label or reference. Use a single line of text.";

ObjectDialogSetup ObjectDialogInit(const SchematicObject& record, bool placing);

// OK: puts the typed texts and the chosen symbol into copy and checks it. False means the dialog
// shows kObjectDialogRefusal and stays open; copy is then not to be used.
bool ObjectDialogConfirm(SchematicObject& copy, bool placing, int symbolIndex,
                         std::u16string_view reference, std::u16string_view value);

}  // namespace kes
