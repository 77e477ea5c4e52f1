// The parts dialogs' rules, apart from any window: the columns, the fill of the parts list from
// the parts table, the search statement with its limits, the conversion of the engine's values,
// and the part library's table list with its row counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "partsdb/partsdb.h"

namespace kes {

inline constexpr int kPartsColumnCount = 8;

struct PartsColumn {
    std::u16string_view header;
    int width;  // pixels; every column is laid out from the left
};
extern const std::array<PartsColumn, kPartsColumnCount> kPartsColumns;

inline constexpr char16_t kPartsNotAvailable[] = u"The Kestrine parts database is not available.";
inline constexpr char16_t kFindHint[] = u"Enter a part number, manufacturer, name, or package.";
inline constexpr char16_t kSearchRefused[] = u"The search text is too long or invalid.";
inline constexpr size_t kSearchTextUnits = 255;  // what the search box gives at most

// An engine value as the dialogs show it: strict UTF-8, else each byte as a Latin-1 character
// (the stand-in for the system code page), at most 511 characters; null is empty; trailing
// blanks are removed. out is replaced.
void ConvertPartsValue(const char* value, std::u16string& out);
inline constexpr size_t kPartsValueUnits = 511;
// The same into a caller's buffer of kPartsValueUnits units; gives the length.
size_t ConvertPartsValue(const char* value, char16_t* out);

// The rows of the parts list: every field of every row in one buffer, in the order the engine
// delivered them.
class PartsRows {
  public:
    void Clear();
    int Count() const { return int(ends_.size() / kPartsColumnCount); }
    std::u16string_view Field(int row, int column) const;
    // A row of the engine's eight values, each converted as ConvertPartsValue does, straight
    // into the rows' buffer.
    void AppendValues(const char* const* values);
    // Bytes held for the rows.
    size_t MemoryBytes() const;

  private:
    std::vector<char16_t> text_;
    std::vector<uint32_t> ends_;  // the end of each field in text_
};

// What a fill needs of the list it fills: its rows, appended to as the engine delivers them.
class PartsListPort {
  public:
    virtual ~PartsListPort() = default;
    virtual void BeginRows() = 0;  // the list is emptied
    virtual PartsRows& Rows() = 0;
    // False when the list takes no more rows (the reading stops).
    virtual bool TakesMoreRows() const = 0;
    virtual void EndRows() = 0;
    virtual void SetStatus(std::u16string_view text) = 0;
};

// The statement that lists the parts, with where (possibly empty) put in: in the order of the
// part number, then of the part id, so that the order is the same on every backend.
std::string PartsSelectStatement(std::string_view where);

// Fills the list from the parts table (where: empty, or a clause that starts with a blank) and
// sets its status: "%d part%s found", or "Database error: %s". 1 when the query ran.
int FillPartsList(PartsDb* db, PartsListPort& list, std::string_view where);

// The where clause of a search, in where: empty for an empty text. False (where untouched) when
// the text does not fit the statement's limits or is no valid text.
bool BuildFindWhereClause(std::u16string_view text, std::string& where);

// Search: fills the list for text, or shows kSearchRefused and leaves it as it was. A database
// file with the search index (parts_search.h) answers through it, with the same rows.
void SearchParts(PartsDb* db, PartsListPort& list, std::u16string_view text);

// What Enter does in the parts list or the find dialog. In the search box it searches; elsewhere
// a dialog that places or chooses a part takes the selected row (as its Place or OK button does),
// and one that only shows parts closes.
enum class PartsDialogEnter { Search, Pick, Close };
PartsDialogEnter PartsDialogEnterAction(bool picksPart, bool inSearchBox);

// ---- a row as placing and linking take it -----------------------------------------------------

// What a row of the parts list gives to place or link its part: the texts as the list shows them
// (the category by its id; ReadCategoryName gives its name).
struct PartRow {
    std::u16string partNumber;
    std::u16string manufacturer;
    std::u16string genericName;
    std::u16string categoryId;
};
// row must lie below rows.Count().
PartRow PartsRowAt(const PartsRows& rows, int row);

// The name of the category with the id as the parts list shows it, in name (UTF-8, as the database
// holds it, trailing blanks removed). False when the id is not a plain decimal number, the
// database has no such category or the query fails; name is then empty.
bool ReadCategoryName(PartsDb* db, std::u16string_view categoryId, std::string& name);

// ---- the part library tables ----------------------------------------------------------------

struct PartLibraryTable {
    const char* name;
    std::u16string_view purpose;
};
extern const std::array<PartLibraryTable, 13> kPartLibraryTables;

inline constexpr char16_t kLibraryReadFailure[] = u"Could not read the part-library tables.";
inline constexpr char16_t kSelectTableFirst[] = u"Select a table first.";

// A count's value text as strtol reads it in base 10 (null: 0).
long CountFromValue(const char* value);

class PartLibraryListPort {
  public:
    virtual ~PartLibraryListPort() = default;
    virtual void Clear() = 0;
    // false when the list takes no more rows.
    virtual bool AddRow(std::u16string_view name, std::u16string_view purpose,
                        std::u16string_view count) = 0;
};

// The thirteen tables with their row counts; 0 when a count fails (the rows before it stay).
int FillPartLibraryList(PartsDb* db, PartLibraryListPort& list);

// What opening a row of the table list does.
struct LibraryOpening {
    enum Action { NoSelection, NotAvailable, OpenPartsList, ShowPurpose } action;
    std::u16string message;  // for NoSelection, NotAvailable and ShowPurpose
};
LibraryOpening OpenSelectedLibraryTable(int row, const PartsDb* db);

}  // namespace kes
