// The editor's command ids and its menu bar as one static table, from which the window system's
// menus are built.
#pragma once

#include <cstdint>
#include <span>

#include "canvas/command_ids.h"

namespace kes::cmd {
inline constexpr uint32_t kRunDesignCheck = 1300;
}  // namespace kes::cmd

namespace kes {

struct MenuItem {
    uint32_t id;               // 0 for a nested popup
    const char16_t* label;     // with its '&' mnemonic
    const char16_t* shortcut;  // shown after a tab; nullptr for none
    bool greyed;
    bool checkable;  // carries a check mark that the frame sets
    bool checked;
    bool separatorAfter;
    std::span<const MenuItem> submenu;  // items of a nested popup
};

struct MenuPopup {
    const char16_t* label;
    std::span<const MenuItem> items;
};

// The twelve popups of the menu bar, in order. The Window popup (index 10) gets the list of
// open page windows appended below its items.
std::span<const MenuPopup> MenuBar();
inline constexpr int kWindowMenuIndex = 10;

struct Accelerator {
    uint32_t id;
    bool shift;
    char key;  // with Ctrl
};
// The application-wide keys: the seven of the frame and the clipboard's Ctrl+X, Ctrl+C and
// Ctrl+V; every other shortcut shown in the menus is a canvas key or
// only a label.
std::span<const Accelerator> Accelerators();

}  // namespace kes
