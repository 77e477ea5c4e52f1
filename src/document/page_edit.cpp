/*
 * Renames and reorders pages in place, checking each change whole first so a refused one leaves
 * the page table untouched.
 */
#include "document/page_edit.h"

#include <algorithm>
#include <cstring>

namespace kes {

bool ProjectRenamePage(Project& project, uint32_t pageId, std::u16string_view name) {
    PageEntry* entry = nullptr;
    for (uint32_t i = 0; i < project.pageCount && i < kMaxPages; ++i) {
        if (project.pages[i].id == pageId) {
            entry = &project.pages[i];
        }
    }
    // The zeroed buffer keeps its last unit as the terminator, so a longer name is cut before
    // validation.
    char16_t stored[kPageNameUnits] = {};
    name.copy(stored, kPageNameUnits - 1);
    if (entry == nullptr || !ValidatePageName(stored)) {
        return false;
    }
    std::memcpy(entry->name, stored, sizeof stored);
    return true;
}

bool ProjectMovePage(Project& project, uint32_t from, uint32_t to) {
    const uint32_t count = std::min(project.pageCount, kMaxPages);
    if (from >= count || to >= count) {
        return false;
    }
    PageEntry* pages = project.pages;
    // Moving from 1 to 3 turns A B C D into A C D B. Equal indices take the else branch, a
    // rotation that moves nothing.
    if (from < to) {
        std::rotate(pages + from, pages + from + 1, pages + to + 1);
    } else {
        std::rotate(pages + to, pages + from, pages + from + 1);
    }
    return true;
}

}  // namespace kes
