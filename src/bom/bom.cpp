#include "bom/bom.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "document/part_link.h"
#include "netlist/json_writer.h"
#include "netlist/names.h"
#include "partsdb/csv_write.h"
#include "partsdb/parts_browser.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "symbols/symbol_catalog.h"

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

std::string Utf8(std::u16string_view text) {
    std::string out;
    platform::Utf16ToUtf8(text, out);
    return out;
}

// A value of the database as the dialogs show it (strict UTF-8 or Latin-1, trailing blanks
// gone), in UTF-8.
std::string DatabaseText(const char* value) {
    std::u16string wide;
    ConvertPartsValue(value, wide);
    return Utf8(wide);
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
    std::string package, lifecycle, description;
};

// The part of a link, from the database: the rows of its part number, of which the one whose
// manufacturer is the link's (ASCII case folded, blanks at the end ignored) answers. The values
// reach the statement only as literals the adapter quoted.
bool LookUpPart(PartsDb* db, const PartLink& link, PartFacts& facts, std::string& error) {
    std::vector<char> quoted(link.partNumber.size() * 2 + 3);
    if (!PartsDb_QuoteLiteral(link.partNumber.c_str(), quoted.data(), quoted.size())) {
        error = "a part number cannot be quoted";
        return false;
    }
    const std::string sql =
        "select manufacturer, package_code, lifecycle_status, part_description, generic_name "
        "from parts where manufacturer_part_number = " +
        std::string(quoted.data()) + " order by part_id;";
    struct Rows {
        const PartLink* link;
        PartFacts* facts;
    } rows{&link, &facts};
    facts = {};
    const int ok = PartsDb_Query(
        db, sql.c_str(),
        [](int n, const char* const*, const char* const* v, void* user) {
            Rows& r = *static_cast<Rows*>(user);
            if (n < 5 || r.facts->found || !EqualFolded(DatabaseText(v[0]), r.link->manufacturer)) {
                return 1;
            }
            r.facts->found = true;
            r.facts->package = DatabaseText(v[1]);
            r.facts->lifecycle = DatabaseText(v[2]);
            // The catalogue's own description, else its generic name ("Resistor 10k 1% 0603").
            r.facts->description = DatabaseText(v[3]);
            if (r.facts->description.empty()) {
                r.facts->description = DatabaseText(v[4]);
            }
            return 1;
        },
        &rows);
    if (!ok) {
        error = PartsDb_LastError(db);
        return false;
    }
    return true;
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
};

struct Group {
    bool linked = false;
    PartLink link;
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
    return symbol < kSymbolCount && symbol != kAntenna && !netlist::IsNetNamer(symbol);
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
            if (!next || next->prefix != first->prefix ||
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

Bom BuildBom(const Project& project, PartsDb* db, std::string_view unavailableReason) {
    // Linked components by their link's texts; the others by symbol and value.
    std::map<std::pair<std::string, std::string>, Group> linked;
    std::map<std::pair<uint32_t, std::string>, Group> unlinked;
    Bom bom;
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!IsKind(o, ObjectKind::Component) || !IsBomPart(o.symbol)) {
            continue;
        }
        Member m{netlist::Reference(o), netlist::Value(o), o.symbol};
        ++bom.components;
        if (const std::optional<PartLink> link = GetPartLink(project, o.id)) {
            Group& g = linked[{link->manufacturer, link->partNumber}];
            g.linked = true;
            g.link = *link;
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

    struct Sorted {
        BomLine line;
        std::vector<BomWarning> warnings;
    };
    std::vector<Sorted> lines;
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
        line.symbol = Utf8(SymbolDisplayName(g.members.front().symbol));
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
            line.manufacturer = g.link.manufacturer;
            line.partNumber = g.link.partNumber;
            PartFacts facts;
            if (databaseError.empty() && !LookUpPart(db, g.link, facts, databaseError)) {
                facts = {};
            }
            if (databaseError.empty()) {
                if (!facts.found) {
                    s.warnings.push_back(
                        {BomWarningKind::NotInDatabase,
                         refs + ": " + PartLinkText(g.link) + " is not in the parts database"});
                } else if (const char* why = LifecycleWarning(facts.lifecycle)) {
                    s.warnings.push_back(
                        {BomWarningKind::Lifecycle, refs + ": " + PartLinkText(g.link) + " is " +
                                                        facts.lifecycle + " (" + why + ")"});
                }
                line.package = std::move(facts.package);
                line.lifecycle = std::move(facts.lifecycle);
                line.description = std::move(facts.description);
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

std::string BomCsv(const Bom& bom) {
    std::string csv = CsvLine({"Item", "Quantity", "References", "Value", "Symbol", "Manufacturer",
                               "Part Number", "Package", "Lifecycle", "Description"});
    for (const BomLine& l : bom.lines) {
        csv += CsvLine({std::to_string(l.item), std::to_string(l.references.size()),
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
