/*
 * Prepares a part from the parts database for placing on a schematic. The category picks a symbol
 * through SymbolForCategory, the generic name gives the value text according to the symbol's kind
 * of value, and the manufacturer and part number become a PartLink. PreparePartPlacement runs
 * these steps in that order and stops at the first failure with a refusal text for the user;
 * placement is written only when all of them succeed.
 */
#include "partsdb/part_placement.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/printable.h"
#include "symbols/symbol_definition.h"

namespace kes {
namespace {

constexpr size_t kValueWordUnits = 16;

// "10", "4.7", "32.768": digits, then at most one point with digits after it; the length of
// the number at the start of word (0 when there is none).
size_t NumberLength(std::u16string_view word) {
    size_t i = 0;
    // Only ASCII digits count; a leading sign or point gives 0, so ".5" is no number.
    while (i < word.size() && word[i] >= u'0' && word[i] <= u'9') {
        ++i;
    }
    if (i == 0) {
        return 0;
    }
    // A point is taken only with a digit after it: "32.768k" gives 6, while "4." gives 1.
    if (i + 1 < word.size() && word[i] == u'.' && word[i + 1] >= u'0' && word[i + 1] <= u'9') {
        ++i;
        while (i < word.size() && word[i] >= u'0' && word[i] <= u'9') {
            ++i;
        }
    }
    return i;
}

// A word that is a number followed by one of the suffixes exactly.
bool IsValueWord(std::u16string_view word, std::initializer_list<std::u16string_view> suffixes) {
    const size_t n = NumberLength(word);
    // A bare number has no suffix, and the empty rest matches none of the listed suffixes, so "10"
    // is refused. Suffixes compare case-sensitively: "4.7k" is a resistance, "4.7K" is not.
    if (n == 0 || word.size() > kValueWordUnits) {
        return false;
    }
    const std::u16string_view rest = word.substr(n);
    for (std::u16string_view s : suffixes) {
        if (rest == s) {
            return true;
        }
    }
    return false;
}

std::u16string Printable(std::u16string text, size_t units) {
    // Cuts to the given number of UTF-16 units and then adds "...", so the result can be up to
    // three units longer.
    if (text.size() > units) {
        text.resize(units);
        text += u"...";
    }
    return platform::MaskControls(std::move(text), platform::LineBreakers::Controls);
}

}  // namespace

std::optional<uint32_t> SymbolForCategory(std::string_view category) {
    std::u16string name;
    // An empty category, or one that is not valid UTF-8, finds no symbol.
    if (category.empty() || !platform::Utf8ToUtf16(category, name)) {
        return std::nullopt;
    }
    // Symbols that stand for nets are no parts: no category places them.
    for (uint32_t k = 0; const SymbolDefinition* d = FindSymbol(k); ++k) {
        if (!NamesNet(*d) && d->name == name) {
            return k;
        }
    }
    // Categories without a symbol of their own take the symbol that draws them best.
    for (uint32_t k = 0; const SymbolDefinition* d = FindSymbol(k); ++k) {
        if (std::find(d->categories.begin(), d->categories.end(), name) != d->categories.end()) {
            return k;
        }
    }
    return std::nullopt;
}

std::u16string GenericValue(uint32_t symbol, std::u16string_view genericName) {
    const SymbolDefinition* d = FindSymbol(symbol);
    const PartValueWords valueWords = d != nullptr ? d->partValue : PartValueWords::None;
    std::vector<std::u16string_view> words;
    for (size_t i = 0; i < genericName.size();) {
        // Splits on spaces. Runs of spaces give empty words, which are dropped.
        const size_t end = std::min(genericName.find(u' ', i), genericName.size());
        if (end > i) {
            words.push_back(genericName.substr(i, end - i));
        }
        i = end + 1;
    }
    // Words are tried from left to right and the first value word is returned, so "Cap 100nF 10uF"
    // gives "100nF".
    for (size_t w = 0; w < words.size(); ++w) {
        const std::u16string_view word = words[w];
        bool value = false;
        switch (valueWords) {
            case PartValueWords::Ohms:  // also a bead's impedance, as its parts are labelled
                value = IsValueWord(word, {u"R", u"k", u"M"});
                break;
            case PartValueWords::Farads:
                value = IsValueWord(word, {u"p", u"n", u"u", u"µ", u"pF", u"nF", u"uF", u"µF"});
                break;
            case PartValueWords::Henries:
                value = IsValueWord(word, {u"n", u"u", u"µ", u"m", u"nH", u"uH", u"µH", u"mH"});
                break;
            case PartValueWords::Volts:
                value = IsValueWord(word, {u"V"});
                break;
            case PartValueWords::Amperes:
                value = IsValueWord(word, {u"A", u"mA"});
                break;
            case PartValueWords::Hertz:
                // Hertz returns from inside the switch because its value may span two words, which
                // the common ending after the switch does not handle.
                if (IsValueWord(word, {u"Hz", u"kHz", u"MHz"})) {
                    return std::u16string(word);
                }
                // "16 MHz": the number and its unit as two words make one value.
                if (w + 1 < words.size() && NumberLength(word) == word.size() &&
                    word.size() < kValueWordUnits &&
                    (words[w + 1] == u"Hz" || words[w + 1] == u"kHz" || words[w + 1] == u"MHz")) {
                    return std::u16string(word) + std::u16string(words[w + 1]);
                }
                break;
            // A symbol that takes no value, or a symbol index FindSymbol does not know, gives an
            // empty value right at the first word.
            case PartValueWords::None:
                return {};
        }
        if (value) {
            return std::u16string(word);
        }
    }
    return {};
}

bool PartLinkFromRow(const PartRow& row, PartLink& link, std::u16string& refusal) {
    // Built in a local, so link stays untouched on any refusal.
    PartLink made;
    // Only the part number is required; an empty manufacturer passes this check.
    if (row.partNumber.empty()) {
        refusal = u"The part has no manufacturer part number, so it cannot be linked.";
        return false;
    }
    if (!platform::Utf16ToUtf8(row.manufacturer, made.manufacturer) ||
        !platform::Utf16ToUtf8(row.partNumber, made.partNumber)) {
        refusal =
            u"The part's manufacturer or part number is not valid text, so it cannot be "
            u"linked.";
        return false;
    }
    // The length limit is in UTF-8 bytes, measured after conversion, not in UTF-16 units.
    if (made.manufacturer.size() > kPartLinkTextBytes ||
        made.partNumber.size() > kPartLinkTextBytes) {
        refusal =
            u"The part's manufacturer or part number is longer than 127 bytes, so it "
            u"cannot be linked.";
        return false;
    }
    if (!ValidatePartLink(made)) {
        refusal =
            u"The part's manufacturer or part number holds control characters, so it "
            u"cannot be linked.";
        return false;
    }
    link = std::move(made);
    return true;
}

bool PreparePartPlacement(PartsDb* db, const PartRow& row, PartPlacement& placement,
                          std::u16string& refusal) {
    std::string category;
    // The steps run in the order category, symbol, link; the refusal names only the first step
    // that fails.
    if (!ReadCategoryName(db, row.categoryId, category)) {
        refusal = u"The part has no category, so there is no symbol to place it with.";
        return false;
    }
    const std::optional<uint32_t> symbol = SymbolForCategory(category);
    if (!symbol) {
        std::u16string shown;
        // The category is shown as the database holds it, cut to 64 units and passed through
        // Printable.
        ConvertPartsValue(category.c_str(), shown);
        refusal = u"The category \"" + Printable(shown, 64) +
                  u"\" has no symbol, so the part cannot be placed.";
        return false;
    }
    PartLink link;
    if (!PartLinkFromRow(row, link, refusal)) {
        return false;
    }
    // The record is zero-initialised and at most kValueUnits - 1 units are copied, so the value
    // always keeps a terminating zero; longer values are cut.
    SchematicObject record{};
    record.kind = static_cast<uint32_t>(ObjectKind::Component);
    record.symbol = *symbol;
    const std::u16string value = GenericValue(*symbol, row.genericName);
    value.copy(record.value, std::min<size_t>(value.size(), kValueUnits - 1));
    placement.templateObject = record;
    placement.link = std::move(link);
    return true;
}

}  // namespace kes
