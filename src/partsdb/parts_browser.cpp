#include "partsdb/parts_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "partsdb/parts_search.h"
#include "platform/platform.h"

namespace kes {
namespace {

constexpr size_t kStatusUnits = 159;
constexpr size_t kPatternUtf8Bytes = 511;
constexpr size_t kQuotedBytes = 1044;
constexpr size_t kWhereBytes = 1399;
constexpr size_t kStatementBytes = 1535;
// The sort key after the part number, which makes the order total: parts that share a number
// come in the same order on every backend and every run.
constexpr std::string_view kTieBreak = ",part_id";

std::u16string Ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// The row procedure of a fill: each row goes straight into the list's rows.
struct FillContext {
    PartsListPort& list;
    int rowCount = 0;
};

int AppendPartRow(int fieldCount, const char* const*, const char* const* values, void* user) {
    auto& fill = *static_cast<FillContext*>(user);
    if (fieldCount < kPartsColumnCount) {
        return 1;  // skipped; on to the next row
    }
    if (!fill.list.TakesMoreRows()) {
        return 0;
    }
    fill.list.Rows().AppendValues(values);
    ++fill.rowCount;
    return 1;
}

int ReadCount(int fieldCount, const char* const*, const char* const* values, void* user) {
    if (fieldCount >= 1 && values[0] != nullptr) {
        *static_cast<long*>(user) = CountFromValue(values[0]);
    }
    return 0;  // only the first row counts
}

// The text a search takes: up to its first null character, where an edit control's text ends,
// and no more than the search box gives.
std::u16string_view SearchText(std::u16string_view text) {
    return text.substr(0, std::min(text.find(u'\0'), kSearchTextUnits));
}

std::u16string Bounded(std::u16string text, size_t units) {
    if (text.size() > units) {
        text.resize(units);
    }
    return text;
}

}  // namespace

const std::array<PartsColumn, kPartsColumnCount> kPartsColumns{{
    {u"Part Number", 150},
    {u"Manufacturer", 125},
    {u"Name", 145},
    {u"Category ID", 75},
    {u"Package", 95},
    {u"Pins", 65},
    {u"Lifecycle", 85},
    {u"Review", 85},
}};

size_t ConvertPartsValue(const char* value, char16_t* out) {
    if (value == nullptr) {
        return 0;
    }
    // Plain ASCII, by far the most common value, is its own UTF-16: copied straight.
    size_t length = 0;
    while (length < kPartsValueUnits && value[length] != 0 &&
           static_cast<unsigned char>(value[length]) < 0x80) {
        out[length] = static_cast<char16_t>(value[length]);
        ++length;
    }
    if (value[length] == 0) {
        while (length > 0 && out[length - 1] == u' ') {
            --length;
        }
        return length;
    }
    const std::string_view bytes(value);
    if (!platform::DecodeUtf8(bytes, out, kPartsValueUnits, length)) {
        if (bytes.size() <= kPartsValueUnits) {
            // Not UTF-8: every byte is the Latin-1 character of its value.
            for (size_t i = 0; i < bytes.size(); ++i) {
                out[i] = static_cast<unsigned char>(bytes[i]);
            }
            length = bytes.size();
        } else {
            length = 0;  // fits neither way
        }
    }
    while (length > 0 && out[length - 1] == u' ') {
        --length;
    }
    return length;
}

void ConvertPartsValue(const char* value, std::u16string& out) {
    char16_t buffer[kPartsValueUnits];
    out.assign(buffer, ConvertPartsValue(value, buffer));
}

void PartsRows::Clear() {
    text_.clear();
    ends_.clear();
}

std::u16string_view PartsRows::Field(int row, int column) const {
    const size_t i = size_t(row) * kPartsColumnCount + size_t(column);
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return {text_.data() + begin, ends_[i] - begin};
}

void PartsRows::AppendValues(const char* const* values) {
    for (int i = 0; i < kPartsColumnCount; ++i) {
        const char* value = values[i] != nullptr ? values[i] : "";
        // Plain ASCII without trailing blanks widens in place, in one pass; anything else takes
        // the full conversion.
        size_t length = 0;
        while (length <= kPartsValueUnits && value[length] != 0 &&
               static_cast<unsigned char>(value[length]) < 0x80) {
            ++length;
        }
        if (value[length] == 0 && length <= kPartsValueUnits) {
            while (length > 0 && value[length - 1] == ' ') {
                --length;
            }
            const size_t at = text_.size();
            text_.resize(at + length);
            char16_t* out = text_.data() + at;
            for (size_t k = 0; k < length; ++k) {
                out[k] = static_cast<char16_t>(value[k]);
            }
        } else {
            char16_t buffer[kPartsValueUnits];
            const size_t n = ConvertPartsValue(values[i], buffer);
            text_.insert(text_.end(), buffer, buffer + n);
        }
        ends_.push_back(static_cast<uint32_t>(text_.size()));
    }
}

size_t PartsRows::MemoryBytes() const {
    return text_.capacity() * sizeof(char16_t) + ends_.capacity() * sizeof(uint32_t);
}

std::string PartsSelectStatement(std::string_view where) {
    return "select manufacturer_part_number,manufacturer,generic_name,category_id,package_code,"
           "total_pin_count,lifecycle_status,review_status from parts" +
           std::string(where) + " order by manufacturer_part_number" + std::string(kTieBreak) + ";";
}

namespace {

// The statement's limit counts it without the tie-breaking key, so that the second key changes
// nothing about which search texts fit.
bool FitsStatementLimit(std::string_view where) {
    return PartsSelectStatement(where).size() - kTieBreak.size() <= kStatementBytes;
}

// Fills the list from a complete statement.
int Fill(PartsDb* db, PartsListPort& list, const std::string* sql) {
    FillContext fill{list, 0};
    list.BeginRows();
    const int ok = sql != nullptr && PartsDb_Query(db, sql->c_str(), AppendPartRow, &fill);
    list.EndRows();
    if (ok) {
        char text[64];
        std::snprintf(text, sizeof text, "%d part%s found", fill.rowCount,
                      fill.rowCount == 1 ? "" : "s");
        list.SetStatus(Ascii(text));
    } else {
        std::u16string error;
        ConvertPartsValue(PartsDb_LastError(db), error);
        list.SetStatus(Bounded(u"Database error: " + error, kStatusUnits));
    }
    return ok;
}

}  // namespace

int FillPartsList(PartsDb* db, PartsListPort& list, std::string_view where) {
    const std::string sql = PartsSelectStatement(where);
    return Fill(db, list, FitsStatementLimit(where) ? &sql : nullptr);
}

bool BuildFindWhereClause(std::u16string_view text, std::string& where) {
    text = SearchText(text);
    if (text.empty()) {
        where.clear();
        return true;
    }
    std::string utf8;
    if (!platform::Utf16ToUtf8(text, utf8) || utf8.size() > kPatternUtf8Bytes) {
        return false;
    }
    const std::string pattern = "%" + utf8 + "%";
    char quoted[kQuotedBytes];
    if (!PartsDb_QuoteLiteral(pattern.c_str(), quoted, sizeof quoted)) {
        return false;
    }
    const std::string q(quoted);
    std::string clause = " where manufacturer_part_number like " + q + " or manufacturer like " +
                         q + " or generic_name like " + q + " or package_code like " + q;
    if (clause.size() > kWhereBytes || !FitsStatementLimit(clause)) {
        return false;
    }
    where = std::move(clause);
    return true;
}

void SearchParts(PartsDb* db, PartsListPort& list, std::u16string_view text) {
    std::string where;
    if (!BuildFindWhereClause(text, where)) {
        list.SetStatus(kSearchRefused);
        return;
    }
    // A database file with the search table takes the candidates from it; the plain clause
    // stays as the filter, so the rows are the same. Should the table fail (dropped or damaged
    // since it was asked about), the plain statement answers.
    std::string utf8, indexed;
    if (!where.empty() && platform::Utf16ToUtf8(SearchText(text), utf8) &&
        BuildIndexedFindWhereClause(utf8, where, indexed) && HasFileSearchTable(db)) {
        const std::string sql = PartsSelectStatement(indexed);
        if (Fill(db, list, &sql)) {
            return;
        }
    }
    FillPartsList(db, list, where);
}

PartsDialogEnter PartsDialogEnterAction(bool picksPart, bool inSearchBox) {
    if (inSearchBox) {
        return PartsDialogEnter::Search;
    }
    return picksPart ? PartsDialogEnter::Pick : PartsDialogEnter::Close;
}

PartRow PartsRowAt(const PartsRows& rows, int row) {
    // The columns' order is kPartsColumns': part number, manufacturer, name, category id.
    return {std::u16string(rows.Field(row, 0)), std::u16string(rows.Field(row, 1)),
            std::u16string(rows.Field(row, 2)), std::u16string(rows.Field(row, 3))};
}

bool ReadCategoryName(PartsDb* db, std::u16string_view categoryId, std::string& name) {
    name.clear();
    // Only digits go into the statement: the id is shown text that came from the database, and
    // its number is all the statement needs of it.
    constexpr size_t kIdDigits = 18;
    if (categoryId.empty() || categoryId.size() > kIdDigits) {
        return false;
    }
    std::string digits;
    for (char16_t c : categoryId) {
        if (c < u'0' || c > u'9') {
            return false;
        }
        digits.push_back(char(c));
    }
    const std::string sql =
        "select category_name from part_categories where category_id = " + digits + ";";
    struct Found {
        bool any = false;
        std::string text;
    } found;
    const auto take = [](int fieldCount, const char* const*, const char* const* values,
                         void* user) {
        auto& f = *static_cast<Found*>(user);
        if (fieldCount >= 1 && values[0] != nullptr) {
            f.any = true;
            f.text = values[0];
        }
        return 0;  // the first row answers
    };
    if (!PartsDbAvailable(db) || !PartsDb_Query(db, sql.c_str(), take, &found) || !found.any) {
        return false;
    }
    while (!found.text.empty() && found.text.back() == ' ') {
        found.text.pop_back();
    }
    name = std::move(found.text);
    return true;
}

const std::array<PartLibraryTable, 13> kPartLibraryTables{{
    {"parts", u"Part identity, manufacturer, category, package, and status"},
    {"part_categories", u"Kestrine electrical-function categories"},
    {"part_units", u"Logical units for multipart devices"},
    {"pins", u"Part pins and electrical characteristics"},
    {"symbols", u"Kestrine-native schematic symbol definitions"},
    {"symbol_primitives", u"Lines and graphics used by symbols"},
    {"packages", u"Physical package dimensions"},
    {"pads", u"Package pads, holes, positions, and layers"},
    {"part_packages", u"Mappings between parts and package variants"},
    {"part_sources", u"Reviewed online and manufacturer sources"},
    {"part_provenance", u"Source and license evidence for imported facts"},
    {"import_jobs", u"Controlled import history"},
    {"import_staging", u"Unapproved records awaiting validation"},
}};

long CountFromValue(const char* value) {
    return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

int FillPartLibraryList(PartsDb* db, PartLibraryListPort& list) {
    list.Clear();
    for (const PartLibraryTable& table : kPartLibraryTables) {
        char sql[128];
        std::snprintf(sql, sizeof sql, "select count(*) from %s;", table.name);
        long count = 0;
        if (!PartsDb_Query(db, sql, ReadCount, &count)) {
            return 0;
        }
        std::u16string name;
        ConvertPartsValue(table.name, name);
        char number[32];
        std::snprintf(number, sizeof number, "%ld", count);
        if (!list.AddRow(name.substr(0, 79), table.purpose, Ascii(number))) {
            return 0;
        }
    }
    return 1;
}

LibraryOpening OpenSelectedLibraryTable(int row, const PartsDb* db) {
    if (row < 0 || size_t(row) >= kPartLibraryTables.size()) {
        return {LibraryOpening::NoSelection, kSelectTableFirst};
    }
    const PartLibraryTable& table = kPartLibraryTables[size_t(row)];
    if (std::string_view(table.name) == "parts") {
        return PartsDbAvailable(db)
                   ? LibraryOpening{LibraryOpening::OpenPartsList, {}}
                   : LibraryOpening{LibraryOpening::NotAvailable, kPartsNotAvailable};
    }
    return {LibraryOpening::ShowPurpose,
            Bounded(std::u16string(table.purpose), 255) +
                u"\n\nA dedicated editor for this table will be added with the Create/Edit "
                u"Part workflow."};
}

}  // namespace kes
