// A component's own SPICE model: the text the user gives in Manage Component Models, checked
// before it is kept and again before every run, since a project file may carry anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kes {

// A component's own model text: exactly one .model card or one .subckt ... .ends block (with +
// continuation lines and * comments), no control statements (.control, .endc, .include, .lib,
// .exec, .shell, .option, .temp, .end of the deck, analyses, output commands...), no .include
// of other files, no file names or shell escapes (double quotes, backquotes), no code-model
// elements that load files or libraries, at most kMaxSpiceModelBytes, strict UTF-8 and
// printable. False with a reason for the user.
bool CheckSpiceModelText(std::string_view text, std::string& reason);

// The model's name (the second word of .model / .subckt) for the element line; empty when the
// text has no .model or .subckt card.
std::string SpiceModelName(std::string_view text);

// What a checked text defines, as the deck needs it.
struct SpiceModelInfo {
    bool subcircuit = false;  // .subckt (an X element on the pins in order) or .model
    std::string name;         // as written
    std::string type;         // .model: the model type in upper case ("D", "NPN", "NMOS"...)
    size_t ports = 0;         // .subckt: the number of its pins
    std::string text;         // the text as it goes into a deck: its cards and their '+'
                              // lines, each ending in '\n'; no comment and no blank line
};

// CheckSpiceModelText, and what the text defines when it passes.
bool ParseSpiceModelText(std::string_view text, SpiceModelInfo& info, std::string& reason);

// The checked text with the model renamed (the .model card's or the .subckt's own name and its
// .ends), for a deck in which the name is taken by another model.
std::string RenameSpiceModel(const SpiceModelInfo& info, std::string_view newName);

}  // namespace kes
