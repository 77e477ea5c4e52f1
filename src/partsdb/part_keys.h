// Which rows of the parts database are one part: a manufacturer and a part number are the same
// when they are equal after taking off the spaces around them and folding case (Unicode simple
// case folding, so "Ümlaut GmbH" and "ümlaut gmbh", or "TPS7A02" and "tps7a02", are one). The
// import's duplicate rule and the bill of materials both go by this key.
//
// The key of each part is kept in a table of its own beside the schema's (part_keys: part_id,
// part_key, indexed by key), so that finding the parts of a few keys reads those parts and not
// the catalogue. Imports keep it: the first import into a database made before the table makes
// it and keys every part there, and each import keys the parts it adds. The table only narrows
// the rows read: a part is found only when its own texts, folded now, give the key; and parts
// the table does not cover yet (a database without it, parts added by another program) are read
// and folded one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "partsdb/partsdb.h"

namespace kes {

inline constexpr char kPartKeysTable[] = "part_keys";

// text with every character's case folded; bytes that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view text);

// The key of a part: its folded manufacturer and folded number, spaces around each taken off.
// Two parts are one exactly when their keys are equal; keys are compared as texts.
std::string PartKey(std::string_view manufacturer, std::string_view number);

// A part found: the index of its key in the keys asked for, its id, and its values: the
// manufacturer, the part number, then the columns asked for (null pointers for NULL).
using FoundPart =
    std::function<void(size_t key, int64_t partId, const char* const* values, int count)>;

// Whether the database is on a server (else a file). Sends nothing a server would log as a
// failure.
bool PartsDbIsServer(PartsDb& db);

// The highest part id the key table covers: 0 when there is no key table (or it is empty).
// False with the database's reason when the question fails.
bool KeyedThrough(PartsDb& db, bool server, bool& exists, int64_t& through, std::string& error);

// The parts of keys that the key table holds, through its index: found for each part whose
// texts give one of keys now. columns: more columns of parts ("p.package_code, ..."), or empty.
bool FindKeyedParts(PartsDb& db, const char* table, const std::vector<std::string>& keys,
                    std::string_view columns, const FoundPart& found, std::string& error);

// Every part whose id is above after, in id order, a page at a time: row gets its id and
// values (manufacturer, part number, then columns, which name parts as p); false from row
// stops. pageEnd, when given, runs after each page outside the query, so it may run statements;
// false from it stops with the database's reason.
bool ForEachPartAfter(
    PartsDb& db, int64_t after, std::string_view columns,
    const std::function<bool(int64_t partId, const char* const* values, int count)>& row,
    std::string& error, const std::function<bool()>& pageEnd = {});

// The statements that make the key table, empty, on a server or a file.
std::vector<std::string> PartKeysTableStatements(bool server);

// The parts of keys, wherever they are: through the key table for the parts it covers, and by
// reading the others. For readers (the bill of materials), which never write the table.
bool FindPartsByKey(PartsDb& db, const std::vector<std::string>& keys, std::string_view columns,
                    const FoundPart& found, std::string& error);

}  // namespace kes
