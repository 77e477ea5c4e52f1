// Placing a part of the database on a page: which symbol its category names, the value its
// generic name gives, and the link it carries. The rules are here, apart from any window; the
// frame asks them when Find Part or the parts list places a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/part_link.h"
#include "document/project.h"
#include "partsdb/parts_browser.h"

namespace kes {

// The symbol a category of the database names: a symbol's display name ("Resistor", "BJT NPN"),
// or one of the categories that have no symbol of their own and take the nearest one
// ("Inductor", "Ferrite", "IC", "Regulator", "Test point"), as the symbols' definitions list
// them. The names are matched exactly, as the database holds them; the net symbols (power,
// ground, page connectors) are no parts and not named by their own names, except Earth ground,
// whose category holds earth lugs. Nothing for any other text.
std::optional<uint32_t> SymbolForCategory(std::string_view category);

// The value a part's generic name gives its component: the first word that is a value of the
// kind the symbol carries ("Resistor 10k 1% 0603" -> "10k", "Capacitor 100n 16V X7R" -> "100n",
// "Zener 5.1V 500mW" -> "5.1V", "Crystal 32.768 kHz" -> "32.768kHz"). Empty where the name gives
// none or the symbol carries no such value (transistors, ICs, connectors...).
std::u16string GenericValue(uint32_t symbol, std::u16string_view genericName);

// The link of a row: its manufacturer and part number in UTF-8. False with the message to show
// when the row cannot be linked (no part number, a text over kPartLinkTextBytes, a control
// character).
bool PartLinkFromRow(const PartRow& row, PartLink& link, std::u16string& refusal);

inline constexpr char16_t kPartsCaption[] = u"Kestrine Parts";
inline constexpr char16_t kPlacePartNoPage[] = u"Open a page to place the part on.";

// What placing a row arms: the component template (symbol, generic value, automatic reference)
// and its link.
struct PartPlacement {
    SchematicObject templateObject;
    PartLink link;
};

// Reads the row's category from the database and prepares its placement. False with the message
// to show when the category names no symbol or the row cannot be linked.
bool PreparePartPlacement(PartsDb* db, const PartRow& row, PartPlacement& placement,
                          std::u16string& refusal);

}  // namespace kes
