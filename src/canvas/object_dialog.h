// The decisions of the object dialog (placing and editing components and labels); the window
// system only shows its controls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/history.h"
#include "document/part_link.h"
#include "document/project.h"

namespace kes {

struct PartRow;
struct PartsDb;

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

// ---- the part link of a component being edited -------------------------------------------------

// The link as the dialog holds it while it runs: Choose... and Clear change it, OK gives it back.
struct ObjectDialogLink {
    std::optional<PartLink> link;
    PartsDb* db = nullptr;  // where Choose... looks; null when the database is not available
};

// "Part: Yageo RC0603FR-0710KL", or "Part: none".
std::u16string ObjectDialogLinkLine(const std::optional<PartLink>& link);

// Choose...: the row picked in Find Part becomes the link. False (link untouched) with the
// message to show when the row cannot be linked.
bool ObjectDialogChoose(ObjectDialogLink& link, const PartRow& row, std::u16string& refusal);

enum class ObjectEditResult { Unchanged, Applied, Failed };

// Commits what the dialog's OK gave for an object of the project: the edited record and, for a
// component, its link (nullptr: the link is not edited). A record and a link that both changed
// are one step of the history; nothing changed commits nothing.
ObjectEditResult CommitObjectEdit(Project& project, EditHistory& history,
                                  const SchematicObject& edited,
                                  const std::optional<PartLink>* link);

}  // namespace kes
