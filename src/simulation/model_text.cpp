/*
 * Checks a user's SPICE model text and pulls out what it defines. SplitLines vets the raw bytes
 * and splits them into trimmed lines. ParseSpiceModelText then drops comments, joins '+'
 * continuation lines into Cards, and walks the cards with a subcircuit depth counter and a
 * finished flag, filling SpiceModelInfo and rebuilding the text without comments.
 * CheckSpiceModelText and SpiceModelName call it. RenameSpiceModel works only on the info.text of
 * a successful parse, since it relies on that layout.
 */
#include "simulation/model_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include "document/extensions.h"
#include "platform/platform.h"

namespace kes {
namespace {

// The model types SPICE defines for its built-in elements. A code model (a type of its own, or
// an A element) may read files or load a library, which a project must never make happen.
constexpr std::array<std::string_view, 21> kModelTypes = {
    "R",   "C",   "L",   "SW",   "CSW",  "URC",   "LTRA",  "D",     "NPN", "PNP", "NJF",
    "PJF", "NMF", "PMF", "NMOS", "PMOS", "NHFET", "PHFET", "VDMOS", "TXL", "CPL"};

// Letters that begin an element line inside a subcircuit. A (code models) and N (devices loaded
// from compiled libraries) are left out for the reason above.
constexpr std::string_view kElementLetters = "BCDEFGHIJKLMOPQRSTUVWXYZ";

// Words that run programs or load files when the simulator reads them as commands. A model text
// has no place where it would, but such a word at the head of a line is never a model's.
constexpr std::array<std::string_view, 9> kCommandWords = {
    "shell", "system", "exec", "source", "load", "codemodel", "pre_osdi", "osdi", "cd"};

// ASCII only: bytes of 0x80 and above pass through unchanged. Used to compare types against
// kModelTypes and element letters against kElementLetters.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs; a trailing '\r' has already been removed by SplitLines before this
// is called.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Words split on blanks, with '(', ')', ',' and '=' standing apart, as SPICE reads a card.
std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    };
    // For example, ".model D1 D(IS=1e-14)" gives ".model", "D1", "D", "(", "IS", "=", "1e-14",
    // ")", so a type glued to its parenthesis still stands as its own word.
    for (char c : s) {
        if (IsSpace(c)) {
            flush();
        } else if (c == '(' || c == ')' || c == ',' || c == '=') {
            flush();
            words.push_back(std::string(1, c));
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

// The first blank-separated word of a line and where the second begins and ends.
struct Head {
    std::string_view first;
    size_t secondBegin = 0, secondEnd = 0;  // secondBegin == secondEnd: there is none
};
// The second word stops at a blank or '(', so ".model D1 D" gives first ".model" with the second
// word spanning 7 to 9. A bare ".ends" leaves both positions at the line's end.
Head LineHead(std::string_view line) {
    Head h;
    size_t i = 0;
    while (i < line.size() && !IsSpace(line[i])) {
        ++i;
    }
    h.first = line.substr(0, i);
    while (i < line.size() && IsSpace(line[i])) {
        ++i;
    }
    h.secondBegin = i;
    while (i < line.size() && !IsSpace(line[i]) && line[i] != '(') {
        ++i;
    }
    h.secondEnd = i;
    return h;
}

// A name is 1 to 64 characters of letters, digits, '_', '.' and '-', and may not start with '.' or
// '-'; "-x" and ".x" are refused.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return name[0] != '.' && name[0] != '-';
}

// One card: its lines as they go into the deck, and the words of all of them.
struct Card {
    std::vector<std::string> lines;
    std::string joined;  // the lines without their '+', blank-separated
};

// Splits the text into lines and checks its characters: strict UTF-8, no control characters but
// tabs and line ends, and nothing but ASCII outside comments (SPICE reads bytes).
bool SplitLines(std::string_view text, std::vector<std::string>& lines, std::string& reason) {
    // The size is checked on the raw bytes, before any decoding.
    if (text.size() > kMaxSpiceModelBytes) {
        reason = "the model text is longer than " + std::to_string(kMaxSpiceModelBytes) + " bytes";
        return false;
    }
    // Decoding to UTF-16 both proves the text is valid UTF-8 and gives code points to test.
    // Characters beyond 16 bits become surrogate pairs, which match none of the ranges below;
    // outside comments they are still refused by the ASCII test.
    std::u16string wide;
    if (!platform::Utf8ToUtf16(text, wide)) {
        reason = "the model text is not valid UTF-8";
        return false;
    }
    for (char16_t u : wide) {
        // Refused: C0 controls other than tab, LF and CR; DEL; C1 controls; the line and paragraph
        // separators; the byte order mark; and the bidirectional embedding, override and isolate
        // characters.
        const bool control = (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F ||
                             (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
                             u == 0xFEFF || (u >= 0x202A && u <= 0x202E) ||
                             (u >= 0x2066 && u <= 0x2069);
        if (control) {
            reason = "the model text contains a control character";
            return false;
        }
    }
    size_t begin = 0;
    // The loop runs while begin <= size, so "a\n" yields "a" and then an empty line, and an empty
    // text yields one empty line. Empty lines are skipped later.
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(begin, end - begin);
        // Only a CR directly before the LF (a CRLF ending) is dropped; a CR anywhere else is
        // refused just below.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos) {
            reason = "the model text contains a control character";
            return false;
        }
        line = Trim(line);
        // A line counts as a comment after trimming, so "  * note" is one, and only comment lines
        // may hold non-ASCII characters.
        const bool comment = !line.empty() && line[0] == '*';
        if (!comment) {
            for (unsigned char c : line) {
                if (c >= 0x80) {
                    reason = "the model text has characters other than ASCII outside comments";
                    return false;
                }
            }
        }
        // Lines are stored trimmed, which is how they later go into info.text.
        lines.emplace_back(line);
        begin = end + 1;
    }
    return true;
}

// Returns false so that callers can write "return Refuse(...)" in one step.
bool Refuse(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

// Checks a .model card: its name, and a type SPICE defines.
bool CheckModelCard(const Card& card, std::string& name, std::string& type, std::string& reason) {
    // words[0] is ".model", words[1] the name and words[2] the type. ".model D1 (" puts "(" where
    // the type should be and is refused.
    const std::vector<std::string> words = Words(card.joined);
    if (words.size() < 3 || words[2] == "(") {
        return Refuse(reason, "a .model card names the model and its type: .model NAME TYPE(...)");
    }
    name = words[1];
    if (!ValidName(name)) {
        return Refuse(reason, "the model name \"" + name +
                                  "\" is not letters, digits, '_', '.' and '-' (up to 64)");
    }
    // The type is matched in upper case, so "nmos" is accepted and is stored as "NMOS".
    type = Upper(words[2]);
    if (std::find(kModelTypes.begin(), kModelTypes.end(), type) == kModelTypes.end()) {
        return Refuse(reason, "the model type \"" + words[2] +
                                  "\" is not one of SPICE's own (D, NPN, PNP, NJF, PJF, NMOS, "
                                  "PMOS, R, C, L, SW, CSW...)");
    }
    return true;
}

}  // namespace

bool ParseSpiceModelText(std::string_view text, SpiceModelInfo& info, std::string& reason) {
    // info is cleared first. After a refusal it may still hold a name or type filled in before the
    // failing card.
    info = {};
    std::vector<std::string> lines;
    if (!SplitLines(text, lines, reason)) {
        return false;
    }
    // Cards without their comments: the simulator runs a comment line that begins "*#" as a
    // command of its own, so no comment of a model text ever reaches a deck.
    std::vector<Card> cards;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '*') {
            continue;
        }
        // These checks apply to card lines only; comment lines never reach the deck.
        if (line.find('`') != std::string::npos) {
            return Refuse(reason,
                          "backquotes (which run commands) are not allowed in a model text");
        }
        if (line.find('"') != std::string::npos) {
            return Refuse(reason, "quoted texts (file names) are not allowed in a model text");
        }
        // A '+' line joins the last card. joined gets the text after the '+' behind a blank, so
        // ".model D1 D" followed by "+ IS=1" reads as ".model D1 D  IS=1".
        if (line[0] == '+') {
            if (cards.empty()) {
                return Refuse(reason, "a '+' line continues no card");
            }
            cards.back().lines.push_back(line);
            cards.back().joined += " " + line.substr(1);
            continue;
        }
        // A new card starts with its line as both lines[0] and joined.
        cards.push_back({{line}, line});
    }
    if (cards.empty()) {
        return Refuse(reason, "the model text has no .model card and no .subckt");
    }
    // depth counts open .subckt blocks, nested ones included. finished is set by a first .model
    // card or by the .ends that brings depth back to 0; any later card is refused at the finished
    // check.
    int depth = 0;
    bool finished = false;
    for (size_t k = 0; k < cards.size(); ++k) {
        const Card& card = cards[k];
        // Only the card's first line is read for its leading word; continuation lines never change
        // what kind of card it is.
        const Head head = LineHead(card.lines[0]);
        const std::string word = platform::AsciiLower(head.first);
        if (std::find(kCommandWords.begin(), kCommandWords.end(), word) != kCommandWords.end()) {
            return Refuse(reason, "\"" + word + "\" commands are not allowed in a model text");
        }
        if (word == ".include" || word == ".inc" || word == ".lib") {
            return Refuse(reason, "a model text cannot include other files (" + word + ")");
        }
        if (word == ".control" || word == ".endc") {
            return Refuse(reason,
                          "control statements (" + word + ") are not allowed in a model text");
        }
        // The command-word checks come first, so such a word after the end reports its own reason.
        if (finished) {
            return Refuse(reason, info.subcircuit
                                      ? "the model text goes on after the .ends of its subcircuit"
                                      : "the model text holds more than one .model card");
        }
        // word is never empty here: stored lines are trimmed and non-empty, so the first word has
        // at least one character.
        if (word[0] == '.') {
            const bool firstCardName = k == 0 && (word == ".model" || word == ".subckt");
            // The name must sit on the card's first line, because SpiceModelName and
            // RenameSpiceModel read and replace it there only.
            if (firstCardName && head.secondBegin == head.secondEnd) {
                return Refuse(reason, "the name must follow " + word + " on its line");
            }
            if (word == ".model") {
                std::string name, type;
                if (!CheckModelCard(card, name, type, reason)) {
                    return false;
                }
                // A .model card after the first one, which can only occur inside the subcircuit,
                // is checked but sets nothing in info.
                if (k == 0) {
                    info.name = name;
                    info.type = type;
                    finished = true;
                }
            } else if (word == ".subckt") {
                const std::vector<std::string> words = Words(card.joined);
                // At least one word must follow the name, and it must be neither "=" nor
                // "params:".
                if (words.size() < 3 || words[2] == "=" ||
                    platform::AsciiLower(words[2]) == "params:") {
                    return Refuse(reason, "a .subckt line names the subcircuit and its pins");
                }
                if (!ValidName(words[1])) {
                    return Refuse(reason,
                                  "the subcircuit name \"" + words[1] +
                                      "\" is not letters, digits, '_', '.' and '-' (up to 64)");
                }
                if (k == 0) {
                    info.subcircuit = true;
                    info.name = words[1];
                    // Pins run from words[2] up to "params:" or the first word followed by "=".
                    // ".subckt amp in out vcc params: g=2" gives 3 pins, and ".subckt amp in out
                    // g=2" gives 2.
                    for (size_t w = 2; w < words.size(); ++w) {
                        if (platform::AsciiLower(words[w]) == "params:" ||
                            (w + 1 < words.size() && words[w + 1] == "=")) {
                            break;
                        }
                        if (words[w] == "(" || words[w] == ")" || words[w] == ",") {
                            return Refuse(reason, "the pins of a .subckt are plain names");
                        }
                        ++info.ports;
                    }
                }
                // Nested .subckt blocks raise depth too but are not recorded in info.
                ++depth;
            } else if (word == ".ends") {
                if (depth == 0) {
                    return Refuse(reason, ".ends closes no .subckt");
                }
                --depth;
                if (depth == 0) {
                    // The name on a closing .ends is optional. When given, it is compared
                    // case-insensitively with the outer subcircuit's name; names on inner .ends
                    // lines are not checked.
                    const std::string name =
                        card.lines[0].substr(head.secondBegin, head.secondEnd - head.secondBegin);
                    if (!name.empty() &&
                        platform::AsciiLower(name) != platform::AsciiLower(info.name)) {
                        return Refuse(reason,
                                      ".ends " + name + " does not close .subckt " + info.name);
                    }
                    finished = true;
                }
            } else if (word == ".param" && depth > 0) {
                // Parameters of the subcircuit: expressions only (backquotes are refused above).
            } else {
                return Refuse(reason,
                              "a model text holds only .model, .subckt, .ends and .param "
                              "cards, not " +
                                  word);
            }
            if (k == 0 && word != ".model" && word != ".subckt") {
                return Refuse(reason, "the model text must begin with .model or .subckt");
            }
            continue;
        }
        // A card not starting with '.' is an element line and is allowed only within an open
        // subcircuit body.
        if (k == 0 || depth == 0) {
            return Refuse(reason, "the model text must begin with .model or .subckt");
        }
        // The first letter is matched in upper case: "q1" gives 'Q', which is allowed, while "a1"
        // gives 'A', which is refused.
        const char letter = Upper(word.substr(0, 1))[0];
        if (kElementLetters.find(letter) == std::string_view::npos) {
            return Refuse(reason, "\"" + std::string(head.first) +
                                      "\" is no element a subcircuit may hold (code models and "
                                      "loaded devices are not allowed)");
        }
    }
    // A .model first card always sets finished, so reaching here means a subcircuit was never
    // closed.
    if (!finished) {
        return Refuse(reason, "the .subckt " + info.name + " has no .ends");
    }
    if (info.subcircuit && info.ports == 0) {
        return Refuse(reason, "the .subckt " + info.name + " has no pins");
    }
    // info.text is rebuilt from the trimmed card lines, with the '+' lines kept as written and
    // comments and blank lines gone.
    for (const Card& card : cards) {
        for (const std::string& line : card.lines) {
            info.text += line + "\n";
        }
    }
    return true;
}

// The parsed info is discarded; only the verdict and the reason are kept.
bool CheckSpiceModelText(std::string_view text, std::string& reason) {
    SpiceModelInfo info;
    return ParseSpiceModelText(text, info, reason);
}

std::string SpiceModelName(std::string_view text) {
    SpiceModelInfo info;
    std::string reason;
    if (ParseSpiceModelText(text, info, reason)) {
        return info.name;
    }
    // An unchecked text still shows the name the user meant, where it has one.
    std::vector<std::string> lines;
    // If even the bytes fail the checks, no name is offered.
    if (!SplitLines(text, lines, reason)) {
        return {};
    }
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '*') {
            continue;
        }
        const Head head = LineHead(line);
        const std::string word = platform::AsciiLower(head.first);
        // Only the first non-comment line is looked at. Its second word is returned unchecked and
        // may be empty, as for a bare ".model".
        if (word == ".model" || word == ".subckt") {
            return line.substr(head.secondBegin, head.secondEnd - head.secondBegin);
        }
        return {};
    }
    return {};
}

std::string RenameSpiceModel(const SpiceModelInfo& info, std::string_view newName) {
    // The text is checked: its first card's line begins ".model NAME" or ".subckt NAME", and a
    // subcircuit ends with the .ends that closes it.
    std::vector<std::string> lines;
    size_t begin = 0;
    // Every line of info.text ends in '\n', so find never misses while begin is within the text;
    // an empty text gives no lines.
    while (begin < info.text.size()) {
        const size_t end = info.text.find('\n', begin);
        lines.push_back(info.text.substr(begin, end - begin));
        begin = end + 1;
    }
    // The second word's span is replaced with newName, which is not validated here. A line without
    // a second word, such as a bare ".ends", stays as it is.
    auto rename = [newName](std::string& line) {
        const Head head = LineHead(line);
        if (head.secondBegin != head.secondEnd) {
            line.replace(head.secondBegin, head.secondEnd - head.secondBegin, newName);
        }
    };
    // info.text holds no comments or blank lines, so the first non-empty line is the first card's
    // line, the one that holds the name.
    for (std::string& line : lines) {
        if (!line.empty() && line[0] != '*') {
            rename(line);
            break;
        }
    }
    if (info.subcircuit) {
        // The search runs from the end because the last .ends closes the outer subcircuit; ".ends
        // amp" becomes ".ends amp2" when newName is "amp2".
        for (size_t i = lines.size(); i-- > 0;) {
            if (platform::AsciiLower(LineHead(lines[i]).first) == ".ends") {
                rename(lines[i]);
                break;
            }
        }
    }
    // The lines are rejoined in the same layout as info.text, each ending in '\n'.
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

}  // namespace kes
