// The bill of materials of a project: one line per part to buy, for purchasing and assembly
// houses. Components linked to a part group by the part's key (manufacturer and part number with
// case folded, as the import tells parts apart) and show the database's spelling; the others
// group by symbol and value (spaces around a value do not count). A linked component is always
// listed, whatever its symbol. What the parts database knows of a linked part (package, lifecycle,
// description) is read at the time of the export; without a database the bill is still made,
// with those columns empty and a warning that says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connectivity/circuit_snapshot.h"
#include "document/project.h"
#include "partsdb/partsdb.h"

namespace kes {

enum class BomFormat { Csv, Json };

// The format by its name on a command line (csv, json).
bool BomFormatFromWord(std::string_view word, BomFormat& format);
// The format of an output file by its extension: .json (any case) is JSON, anything else CSV.
BomFormat BomFormatFromName(std::string_view path);

// One line of the bill; texts in UTF-8.
struct BomLine {
    size_t item = 0;                      // 1..n in the order of the lines
    std::vector<std::string> references;  // in natural order
    std::string value, symbol, manufacturer, partNumber, package, lifecycle, description;
};

enum class BomWarningKind {
    NoDatabase,     // the parts database cannot be read: its columns are empty
    NoLink,         // components with no part linked
    NotInDatabase,  // a link to a part the database does not hold
    Lifecycle,      // a part that is nrnd, eol or obsolete
};

struct BomWarning {
    BomWarningKind kind;
    std::string text;  // UTF-8; may hold any character of the project or the database
};

struct Bom {
    std::vector<BomLine> lines;
    std::vector<BomWarning> warnings;
    size_t components = 0;  // the components the lines count together
};

// Power symbols (GND, Earth ground, VCC, VDD), page connectors and antennas are no parts unless
// a part is linked to them.
bool IsBomPart(uint32_t symbol);

// Negative, zero or positive as reference a sorts before, with or after b: runs of digits
// compare by their number (R2 before R10), the rest by its letters with ASCII case folded, and
// the bytes decide a tie, so the order is total.
int CompareReferences(std::string_view a, std::string_view b);

// References in natural order written as a list in which three or more consecutive numbers of the
// same prefix (ASCII case folded, as references are compared) become a range: "R1-R3, R7, R8".
// Only a reference that is a prefix and a number (no leading zero, nothing after it) joins a
// range; "U1A", "J" or "R01" stand as they are.
std::string ReferenceRanges(const std::vector<std::string>& sorted);

// The bill of the project. db (null, or not available: no database) is searched once for every
// linked part; unavailableReason says why there is none, for the warning. Link texts holding
// characters that reorder or hide text are written escaped (\u202E).
Bom BuildBom(const Project& project, PartsDb* db, std::string_view unavailableReason);
// The same, reading the components' references and values from the project's circuit.
Bom BuildBom(const Project& project, const CircuitSnapshot& circuit, PartsDb* db,
             std::string_view unavailableReason);

// The header "Item,Quantity,References,Value,Symbol,Manufacturer,Part Number,Package,Lifecycle,
// Description" and one line per BomLine: RFC 4180 with CR LF, UTF-8, formula-like cells guarded.
std::string BomCsv(const Bom& bom);
// {"lines": [...], "warnings": [...]} (the README shows it).
std::string BomJson(const Bom& bom);

// Writes the bill to path through platform::OutputFile: a regular file is replaced only by a
// complete one, and none of `protect` is ever written. refuseUnreadFifo: for the editor. The error
// reads "cannot write NAME: CAUSE".
bool WriteBomFile(const Bom& bom, BomFormat format, const std::string& path,
                  const std::vector<std::string>& protect, bool refuseUnreadFifo,
                  std::string& error);

}  // namespace kes
