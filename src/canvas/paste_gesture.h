// Copy and paste on a page: the objects a copy takes, the plain-text list beside them, the
// references a pasted group receives, and the paste gesture, in which the group follows the
// pointer until a click drops it as one edit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "document/clipboard.h"

namespace kes {

// The selected objects of the window's page, in table order (empty without a canvas).
std::vector<SchematicObject> CanvasSelectedObjects(const PageWindow* window);

// One line per component (reference, value, symbol) and label (no reference, text, "Net label"),
// separated by tabs after a heading line, for a mail or a spreadsheet. A cell a spreadsheet
// would take for a formula gets a leading apostrophe.
std::u16string ClipboardTextList(const std::vector<SchematicObject>& objects);

// Gives the components of a group about to be added (ids already final) their references: a
// reference that no component of the project uses stays; one that clashes becomes the first
// free automatic reference of its symbol's prefix, also free among the group. Values are never
// touched, so power symbols and page connectors keep the nets they name. False when no free
// reference is left (the group then is unchanged).
bool AssignPastedReferences(const Project& project, std::vector<SchematicObject>& group);

// Starts pasting objects whose positions are relative to their anchor (0, 0), as the clipboard
// decoder gives them: the group follows the pointer, snapped to the grid, R turns it a quarter
// turn about the anchor, a click drops it as one edit and selects it, Esc cancels. False with
// the message when the window has no canvas or the project has no room for the group.
bool CanvasBeginPaste(PageWindow& window, const std::vector<SchematicObject>& objects,
                      std::u16string& message);
// The same with the objects' fields (part links, models), as the clipboard decoder gives them:
// the drop adds the objects and sets their fields on the new ids as one edit. False with the
// message also when the project has no room left for the fields.
bool CanvasBeginPaste(PageWindow& window, const std::vector<SchematicObject>& objects,
                      const std::vector<ClipboardField>& fields, std::u16string& message);

// The message for fields that the project has no room for.
inline constexpr char16_t kPasteFieldRoomText[] =
    u"The pasted objects' part links and models need more room than the project has left.";

// The message for a group that the project has no room for.
std::u16string PasteRoomMessage(uint32_t needed, uint32_t left);

inline constexpr char16_t kPasteOutsideText[] =
    u"The pasted objects would lie outside the page's coordinate limits. Drop them nearer the "
    u"middle of the page.";
inline constexpr char16_t kPasteStatusName[] = u"Paste (R rotates, Esc ends)";

}  // namespace kes
