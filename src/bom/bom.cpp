#include "bom/bom.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "document/part_link.h"
#include "netlist/names.h"
#include "partsdb/part_keys.h"
#include "partsdb/parts_browser.h"
#include "platform/csv_text.h"
#include "platform/json_text.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"

namespace kes {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Fold(x) == Fold(y); });
}

// The bill of materials is a file for scripts and spreadsheets.
std::string JsonText(std::string_view s) {
    return platform::JsonString(s, platform::JsonReader::Script);
}

// A value of the database as the dialogs show it (strict UTF-8 or Latin-1, trailing blanks
// gone), in UTF-8.
std::string DatabaseText(const char* value) {
    std::u16string wide;
    ConvertPartsValue(value, wide);
    return platform::Utf8Text(wide);
}

// A reference split for ranges: prefix and number when it is exactly a prefix (not empty) and a
// number without a leading zero.
struct RangeKey {
    std::string_view prefix;
    uint32_t number = 0;
};
std::optional<RangeKey> RangeKeyOf(std::string_view reference) {
    size_t start = reference.size();
    while (start > 0 && IsDigit(reference[start - 1])) {
        --start;
    }
    const size_t digits = reference.size() - start;
    if (start == 0 || digits == 0 || digits > 9 || reference[start] == '0') {
        return std::nullopt;
    }
    RangeKey key{reference.substr(0, start), 0};
    for (size_t i = start; i < reference.size(); ++i) {
        key.number = key.number * 10 + uint32_t(reference[i] - '0');
    }
    return key;
}

struct PartFacts {
    bool found = false;
    std::string manufacturer, partNumber;  // as the database spells them
    std::string package, lifecycle, description;
};

// The parts of the links' keys, from the database: for each key, the first part (by id) whose
// manufacturer and number fold to it, as the import would take it for a duplicate. The texts
// reach the statements only as literals the adapter quoted.
bool LookUpParts(PartsDb* db, const std::vector<std::string>& keys, std::vector<PartFacts>& facts,
                 std::string& error) {
    facts.assign(keys.size(), PartFacts{});
    if (keys.empty()) {
        return true;  // nothing to look up, also when there is no database at all
    }
    return FindPartsByKey(
        *db, keys, "p.package_code, p.lifecycle_status, p.part_description, p.generic_name",
        [&facts](size_t key, int64_t, const char* const* v, int n) {
            PartFacts& f = facts[key];
            if (n < 6 || f.found) {
                return;
            }
            f.found = true;
            f.manufacturer = DatabaseText(v[0]);
            f.partNumber = DatabaseText(v[1]);
            f.package = DatabaseText(v[2]);
            f.lifecycle = DatabaseText(v[3]);
            // The catalogue's own description, else its generic name ("Resistor 10k 1% 0603").
            f.description = DatabaseText(v[4]);
            if (f.description.empty()) {
                f.description = DatabaseText(v[5]);
            }
        },
        error);
}

// A value without the spaces around it, which say nothing about the part (as in netlists).
std::string TrimValue(std::string value) {
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    value.erase(value.find_last_not_of(" \t") + 1);
    value.erase(0, first);
    return value;
}

const char* LifecycleWarning(std::string_view lifecycle) {
    std::string folded(lifecycle);
    for (char& c : folded) {
        c = Fold(c);
    }
    if (folded == "nrnd") {
        return "not recommended for new designs";
    }
    if (folded == "eol") {
        return "at the end of its life";
    }
    if (folded == "obsolete") {
        return "obsolete";
    }
    return nullptr;
}

struct Member {
    std::string reference, value;
    uint32_t symbol;
    PartLink link;  // of a linked member
};

struct Group {
    bool linked = false;
    std::string key;  // of a linked group: the part's key
    std::vector<Member> members;
};

}  // namespace

bool BomFormatFromWord(std::string_view word, BomFormat& format) {
    if (EqualFolded(word, "csv")) {
        format = BomFormat::Csv;
        return true;
    }
    if (EqualFolded(word, "json")) {
        format = BomFormat::Json;
        return true;
    }
    return false;
}

BomFormat BomFormatFromName(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot != path.npos && (slash == path.npos || dot > slash) &&
        EqualFolded(path.substr(dot + 1), "json")) {
        return BomFormat::Json;
    }
    return BomFormat::Csv;
}

bool IsBomPart(uint32_t symbol) {
    const SymbolDefinition* d = FindSymbol(symbol);
    return d != nullptr && d->inBom;
}

int CompareReferences(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) {
                ++ei;
            }
            while (ej < b.size() && IsDigit(b[ej])) {
                ++ej;
            }
            // The numbers without their leading zeros: the longer is the larger, else the digits.
            std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;
            }
            if (const int c = x.compare(y)) {
                return c < 0 ? -1 : 1;
            }
            i = ei, j = ej;
            continue;
        }
        const char x = Fold(a[i]), y = Fold(b[j]);
        if (x != y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        }
        ++i, ++j;
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string ReferenceRanges(const std::vector<std::string>& sorted) {
    std::string out;
    auto add = [&out](std::string_view text) {
        out += out.empty() ? "" : ", ";
        out += text;
    };
    for (size_t i = 0; i < sorted.size();) {
        const std::optional<RangeKey> first = RangeKeyOf(sorted[i]);
        size_t end = i + 1;  // one past the run of consecutive numbers that starts at i
        while (first && end < sorted.size()) {
            const std::optional<RangeKey> next = RangeKeyOf(sorted[end]);
            if (!next || !EqualFolded(next->prefix, first->prefix) ||
                next->number != first->number + uint32_t(end - i)) {
                break;
            }
            ++end;
        }
        if (end - i >= 3) {
            add(sorted[i] + "-" + sorted[end - 1]);
        } else {
            for (size_t k = i; k < end; ++k) {
                add(sorted[k]);
            }
        }
        i = end;
    }
    return out;
}

namespace {

// With a circuit, the texts come from its parts, which list the components in table order.
Bom BuildBomOf(const Project& project, const CircuitSnapshot* circuit, PartsDb* db,
               std::string_view unavailableReason) {
    // Linked components by their part's key, as the import tells parts apart; the others by
    // symbol and value. A component linked to a part is bought whatever its symbol (a chip
    // antenna, an earth lug), so only unlinked ones are left out for being no parts.
    std::map<std::string, Group> linked;
    std::map<std::pair<uint32_t, std::string>, Group> unlinked;
    Bom bom;
    size_t part = 0;
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!IsKind(o, ObjectKind::Component)) {
            continue;
        }
        const SnapshotPart* texts =
            circuit != nullptr && part < circuit->parts.size() ? &circuit->parts[part++] : nullptr;
        std::optional<PartLink> link = GetPartLink(project, o.id);
        if (o.symbol >= kSymbolCount || (!link && !IsBomPart(o.symbol))) {
            continue;
        }
        Member m{texts != nullptr ? texts->reference : netlist::Reference(o),
                 TrimValue(texts != nullptr ? texts->value : netlist::Value(o)),
                 o.symbol,
                 {}};
        ++bom.components;
        if (link) {
            const std::string key = PartKey(link->manufacturer, link->partNumber);
            Group& g = linked[key];
            g.linked = true;
            g.key = key;
            m.link = std::move(*link);
            g.members.push_back(std::move(m));
        } else {
            unlinked[{o.symbol, m.value}].members.push_back(std::move(m));
        }
    }
    std::vector<Group> groups;
    for (auto& [key, g] : linked) {
        groups.push_back(std::move(g));
    }
    for (auto& [key, g] : unlinked) {
        groups.push_back(std::move(g));
    }

    const bool haveDatabase = PartsDbAvailable(db);
    std::string databaseError;
    if (!haveDatabase && !linked.empty()) {
        databaseError = unavailableReason.empty() ? "no parts database" : unavailableReason;
    }
    // The linked parts, all in one search.
    std::vector<std::string> keys;
    for (const auto& [key, g] : linked) {
        keys.push_back(key);
    }
    std::vector<PartFacts> facts;
    if (databaseError.empty() && !LookUpParts(db, keys, facts, databaseError)) {
        facts.clear();
    }

    struct Sorted {
        BomLine line;
        std::vector<BomWarning> warnings;
    };
    std::vector<Sorted> lines;
    size_t linkedGroup = 0;
    for (Group& g : groups) {
        std::sort(g.members.begin(), g.members.end(), [](const Member& a, const Member& b) {
            return CompareReferences(a.reference, b.reference) < 0;
        });
        Sorted s;
        BomLine& line = s.line;
        for (const Member& m : g.members) {
            line.references.push_back(m.reference);
        }
        const std::string refs = ReferenceRanges(line.references);
        line.symbol = platform::Utf8Text(SymbolDisplayName(g.members.front().symbol));
        // A linked line shows the value its components agree on; where they differ, none of them
        // stands for the line, and the part number says what is bought.
        line.value = g.members.front().value;
        for (const Member& m : g.members) {
            if (m.value != line.value) {
                line.value.clear();
                break;
            }
        }
        if (!g.linked) {
            s.warnings.push_back({BomWarningKind::NoLink, refs + ": no part linked"});
        } else {
            // The database's spelling of the part, else the link of the first component. Texts
            // that could reorder or hide what a reader sees are escaped (as the import refuses
            // them, a database part never holds one).
            const PartFacts* f = linkedGroup < facts.size() ? &facts[linkedGroup] : nullptr;
            ++linkedGroup;
            const bool found = f != nullptr && f->found;
            const PartLink& link = g.members.front().link;
            line.manufacturer =
                platform::PrintableName(found ? f->manufacturer : link.manufacturer);
            line.partNumber = platform::PrintableName(found ? f->partNumber : link.partNumber);
            const std::string named = PartLinkText({line.manufacturer, line.partNumber});
            if (databaseError.empty()) {
                if (!found) {
                    s.warnings.push_back({BomWarningKind::NotInDatabase,
                                          refs + ": " + named + " is not in the parts database"});
                } else {
                    if (const char* why = LifecycleWarning(f->lifecycle)) {
                        s.warnings.push_back(
                            {BomWarningKind::Lifecycle,
                             refs + ": " + named + " is " + f->lifecycle + " (" + why + ")"});
                    }
                    line.package = f->package;
                    line.lifecycle = f->lifecycle;
                    line.description = f->description;
                }
            }
        }
        lines.push_back(std::move(s));
    }
    // By symbol, then by the first reference, as assembly houses read a bill.
    std::sort(lines.begin(), lines.end(), [](const Sorted& a, const Sorted& b) {
        if (const int c = CompareReferences(a.line.symbol, b.line.symbol)) {
            return c < 0;
        }
        return CompareReferences(a.line.references.front(), b.line.references.front()) < 0;
    });
    if (!databaseError.empty()) {
        bom.warnings.push_back(
            {BomWarningKind::NoDatabase,
             "the parts database cannot be read (" + databaseError +
                 "): Package, Lifecycle and Description are left empty and the links unchecked"});
        // Whatever a lookup found before the database failed is not half kept.
        for (Sorted& s : lines) {
            s.line.package.clear();
            s.line.lifecycle.clear();
            s.line.description.clear();
            std::erase_if(s.warnings, [](const BomWarning& w) {
                return w.kind == BomWarningKind::NotInDatabase ||
                       w.kind == BomWarningKind::Lifecycle;
            });
        }
    }
    for (Sorted& s : lines) {
        s.line.item = bom.lines.size() + 1;
        bom.lines.push_back(std::move(s.line));
        for (BomWarning& w : s.warnings) {
            bom.warnings.push_back(std::move(w));
        }
    }
    return bom;
}

}  // namespace

Bom BuildBom(const Project& project, PartsDb* db, std::string_view unavailableReason) {
    return BuildBomOf(project, nullptr, db, unavailableReason);
}

Bom BuildBom(const Project& project, const CircuitSnapshot& circuit, PartsDb* db,
             std::string_view unavailableReason) {
    return BuildBomOf(project, &circuit, db, unavailableReason);
}

std::string BomCsv(const Bom& bom) {
    std::string csv =
        platform::CsvLine({"Item", "Quantity", "References", "Value", "Symbol", "Manufacturer",
                           "Part Number", "Package", "Lifecycle", "Description"});
    for (const BomLine& l : bom.lines) {
        csv += platform::CsvLine({std::to_string(l.item), std::to_string(l.references.size()),
                                  ReferenceRanges(l.references), l.value, l.symbol, l.manufacturer,
                                  l.partNumber, l.package, l.lifecycle, l.description});
    }
    return csv;
}

std::string BomJson(const Bom& bom) {
    std::string out = "{\"lines\": [";
    for (size_t i = 0; i < bom.lines.size(); ++i) {
        const BomLine& l = bom.lines[i];
        out += i ? ",\n  " : "\n  ";
        out += "{\"item\": " + std::to_string(l.item) +
               ", \"quantity\": " + std::to_string(l.references.size()) + ", \"references\": [";
        for (size_t r = 0; r < l.references.size(); ++r) {
            out += (r ? ", " : "") + JsonText(l.references[r]);
        }
        out += "], \"value\": " + JsonText(l.value) + ", \"symbol\": " + JsonText(l.symbol) +
               ", \"manufacturer\": " + JsonText(l.manufacturer) +
               ", \"partNumber\": " + JsonText(l.partNumber) +
               ", \"package\": " + JsonText(l.package) +
               ", \"lifecycle\": " + JsonText(l.lifecycle) +
               ", \"description\": " + JsonText(l.description) + "}";
    }
    out += bom.lines.empty() ? "], \"warnings\": [" : "\n], \"warnings\": [";
    for (size_t i = 0; i < bom.warnings.size(); ++i) {
        out += (i ? ",\n  " : "\n  ") + JsonText(bom.warnings[i].text);
    }
    out += bom.warnings.empty() ? "]}\n" : "\n]}\n";
    return out;
}

bool WriteBomFile(const Bom& bom, BomFormat format, const std::string& path,
                  const std::vector<std::string>& protect, bool refuseUnreadFifo,
                  std::string& error) {
    platform::OutputFile out;
    if (refuseUnreadFifo) {
        out.RefuseUnreadFifo();
    }
    return out.Open(path, protect, error) &&
           out.Write(format == BomFormat::Json ? BomJson(bom) : BomCsv(bom), error) &&
           out.Commit(error);
}

}  // namespace kes
