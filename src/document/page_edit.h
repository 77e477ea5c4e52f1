// Changes of the page table besides adding a page (ProjectAddPage): a new name and a new place
// in the order. Like the edits of objects, each is checked whole before anything changes, so a
// refused change leaves the project as it was. Page changes have no undo: the history belongs
// to a page window and holds the objects of its page.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/project.h"

namespace kes {

// Gives the page the name, cut to kPageNameUnits - 1 units; false, with nothing changed, when
// there is no page pageId or the name is not a valid page name.
bool ProjectRenamePage(Project& project, uint32_t pageId, std::u16string_view name);

// Moves the page at index from to index to, the pages between them shifting by one place;
// false, with nothing changed, when either index is beyond the page table.
bool ProjectMovePage(Project& project, uint32_t from, uint32_t to);

}  // namespace kes
