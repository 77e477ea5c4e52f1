/*
 * Finds parts by a case-folded key made from manufacturer and part number. FoldCase and PartKey
 * build the key, PartsDbIsServer and KeyedThrough find out whether the part_keys table exists and
 * which part ids it covers, and FindKeyedParts reads the parts it covers through its index.
 * ForEachPartAfter pages through every part above a given id. FindPartsByKey runs the keyed lookup
 * first, then reads the parts above the covered id, so each key is checked against the part's
 * current texts either way.
 */
#include "partsdb/part_keys.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace kes {
namespace {

// Only the ASCII space is trimmed; tabs and other blanks stay in the key.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

std::string Quoted(const std::string& text) {
    // Room for every character doubled, the two enclosing quotes and the terminator: a 3-byte text
    // gets a 9-byte buffer.
    std::vector<char> buffer(text.size() * 2 + 3);
    if (!PartsDb_QuoteLiteral(text.c_str(), buffer.data(), buffer.size())) {
        return "''";  // cannot happen: the buffer holds every character doubled
    }
    return std::string(buffer.data());
}

// Keeps the first column of a row as text; a NULL leaves the caller's string unchanged, so max()
// over an empty table leaves it empty.
int ReadFirst(int count, const char* const*, const char* const* values, void* user) {
    if (count >= 1 && values[0] != nullptr) {
        *static_cast<std::string*>(user) = values[0];
    }
    return 0;
}

int Ignore(int, const char* const*, const char* const*, void*) {
    return 0;
}

// Keys asked for in one statement, so that no statement grows with the keys of a large batch.
constexpr size_t kKeysPerStatement = 512;

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t size = int32_t(text.size());
    // ASCII bytes are lowered directly; other bytes go through ICU's UTF-8 decoding and simple
    // case folding.
    for (int32_t i = 0; i < size;) {
        if (bytes[i] < 0x80) {
            const char c = char(bytes[i++]);
            out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        // U8_NEXT gives a negative code point for a malformed sequence and has already advanced i
        // past it, so those raw bytes are copied unchanged.
        if (c < 0) {
            out.append(text.substr(size_t(start), size_t(i - start)));  // kept as it stands
            continue;
        }
        c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        uint8_t encoded[U8_MAX_LENGTH];
        int32_t length = 0;
        // The unchecked append is fine here because encoded holds U8_MAX_LENGTH bytes, the most
        // one code point needs.
        U8_APPEND_UNSAFE(encoded, length, c);
        out.append(reinterpret_cast<const char*>(encoded), size_t(length));
    }
    return out;
}

std::string PartKey(std::string_view manufacturer, std::string_view number) {
    // The folded manufacturer's length first, so that no pair of texts reads as another pair
    // whatever characters they hold.
    const std::string maker = FoldCase(TrimSpaces(manufacturer));
    // For example ("ab", "c") gives "2:abc" while ("a", "bc") gives "1:abc", so they stay
    // distinct; the length counts bytes of the folded text.
    return std::to_string(maker.size()) + ":" + maker + FoldCase(TrimSpaces(number));
}

bool PartsDbIsServer(PartsDb& db) {
    // A file refuses the question without a trace; a server answers it from its catalogue.
    return PartsDb_Query(&db, "select count(*) from pg_catalog.pg_class where false;", Ignore,
                         nullptr) != 0;
}

bool KeyedThrough(PartsDb& db, bool server, bool& exists, int64_t& through, std::string& error) {
    exists = false;
    through = 0;
    std::string count;
    // The table is found by the name the statements use: on a server, through the search path.
    const std::string question =
        server ? "select count(*) from pg_catalog.pg_class where oid = to_regclass(" +
                     Quoted(kPartKeysTable) + ");"
               : "select count(*) from sqlite_master where type = 'table' and name = " +
                     Quoted(kPartKeysTable) + ";";
    if (!PartsDb_Query(&db, question.c_str(), ReadFirst, &count)) {
        error = PartsDb_LastError(&db);
        return false;
    }
    // count is empty if no row came back, and atoll turns that into 0, meaning no table.
    exists = std::atoll(count.c_str()) > 0;
    if (!exists) {
        return true;
    }
    std::string highest;
    if (!PartsDb_Query(&db,
                       ("select max(part_id) from " + std::string(kPartKeysTable) + ";").c_str(),
                       ReadFirst, &highest)) {
        error = PartsDb_LastError(&db);
        return false;
    }
    // On an empty table max() is NULL, highest stays empty, and through becomes 0.
    through = std::atoll(highest.c_str());
    return true;
}

bool FindKeyedParts(PartsDb& db, const char* table, const std::vector<std::string>& keys,
                    std::string_view columns, const FoundPart& found, std::string& error) {
    // The map holds views into keys, so keys must outlive the queries. When a key is asked twice,
    // emplace keeps the first index, and only that index is reported.
    std::unordered_map<std::string_view, size_t> wanted;
    for (size_t i = 0; i < keys.size(); ++i) {
        wanted.emplace(keys[i], i);
    }
    struct Rows {
        const std::unordered_map<std::string_view, size_t>* wanted;
        const FoundPart* found;
    } rows{&wanted, &found};
    // Batches of at most 512 keys: 1200 keys make three statements of 512, 512 and 176 keys.
    for (size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
        std::string sql =
            "select k.part_key, p.part_id, p.manufacturer, "
            "p.manufacturer_part_number";
        if (!columns.empty()) {
            sql += ", ";
            sql += columns;
        }
        sql += " from ";
        sql += table;
        sql += " k join parts p on p.part_id = k.part_id where k.part_key in (";
        const size_t end = std::min(keys.size(), start + kKeysPerStatement);
        for (size_t i = start; i < end; ++i) {
            if (i > start) {
                sql += ',';
            }
            sql += Quoted(keys[i]);
        }
        sql += ") order by p.part_id;";
        const int ok = PartsDb_Query(
            &db, sql.c_str(),
            [](int n, const char* const*, const char* const* v, void* user) {
                const Rows& r = *static_cast<const Rows*>(user);
                // A row lacking the key or the id, or having fewer than the four fixed columns, is
                // skipped.
                if (n < 4 || v[0] == nullptr || v[1] == nullptr) {
                    return 1;
                }
                const auto at = r.wanted->find(v[0]);
                // The stored key only narrows: the part's texts as they are now decide.
                if (at != r.wanted->end() &&
                    PartKey(v[2] ? v[2] : "", v[3] ? v[3] : "") == at->first) {
                    (*r.found)(at->second, std::strtoll(v[1], nullptr, 10), v + 2, n - 2);
                }
                return 1;
            },
            &rows);
        if (!ok) {
            error = PartsDb_LastError(&db);
            return false;
        }
    }
    return true;
}

bool ForEachPartAfter(
    PartsDb& db, int64_t after, std::string_view columns,
    const std::function<bool(int64_t partId, const char* const* values, int count)>& row,
    std::string& error, const std::function<bool()>& pageEnd) {
    // Paging by id (part_id > last, limit) instead of by offset, so each page starts where the
    // previous one ended.
    constexpr int kPageRows = 2000;
    struct Page {
        const std::function<bool(int64_t, const char* const*, int)>* row;
        int64_t last;
        int rows;
        bool stopped;
    } page{&row, after, 0, false};
    do {
        page.rows = 0;
        std::string sql = "select p.part_id, p.manufacturer, p.manufacturer_part_number";
        if (!columns.empty()) {
            sql += ", ";
            sql += columns;
        }
        sql += " from parts p where p.part_id > " + std::to_string(page.last) +
               " order by p.part_id limit " + std::to_string(kPageRows) + ";";
        const int ok = PartsDb_Query(
            &db, sql.c_str(),
            [](int n, const char* const*, const char* const* v, void* user) {
                auto& p = *static_cast<Page*>(user);
                if (n < 3 || v[0] == nullptr) {
                    return 1;
                }
                // last follows the highest id seen, because rows arrive in id order; the next page
                // starts after it.
                p.last = std::strtoll(v[0], nullptr, 10);
                ++p.rows;
                if (!(*p.row)(p.last, v + 1, n - 1)) {
                    p.stopped = true;
                    return 0;
                }
                return 1;
            },
            &page);
        if (!ok || (pageEnd && !pageEnd())) {
            error = PartsDb_LastError(&db);
            return false;
        }
    } while (page.rows == kPageRows && !page.stopped);
    return true;
}

std::vector<std::string> PartKeysTableStatements(bool server) {
    const std::string table = kPartKeysTable;
    // Part ids are not declared unique by the schema, so neither are they here: a part id that
    // another program gave twice must not stop an import. The index on the id finds the highest
    // one at once. On a server the keys compare by their bytes, as on a file.
    return {"create table " + table + "(part_id bigint not null, part_key text" +
                (server ? " collate \"C\"" : "") + " not null);",
            "create index idx_part_keys_key on " + table + "(part_key);",
            "create index idx_part_keys_part on " + table + "(part_id);"};
}

bool FindPartsByKey(PartsDb& db, const std::vector<std::string>& keys, std::string_view columns,
                    const FoundPart& found, std::string& error) {
    if (keys.empty()) {
        return true;
    }
    bool exists = false;
    int64_t through = 0;
    // If the key table is missing, FindKeyedParts is not run at all, and every part is read below.
    if (!KeyedThrough(db, PartsDbIsServer(db), exists, through, error) ||
        (exists && !FindKeyedParts(db, kPartKeysTable, keys, columns, found, error))) {
        return false;
    }
    // Unlike in FindKeyedParts, the map owns copies of the keys. A duplicate key is again reported
    // under its first index only.
    std::unordered_map<std::string, size_t> wanted;
    for (size_t i = 0; i < keys.size(); ++i) {
        wanted.emplace(keys[i], i);
    }
    return ForEachPartAfter(
        db, exists ? through : std::numeric_limits<int64_t>::min(), columns,
        [&](int64_t partId, const char* const* v, int n) {
            const auto at = wanted.find(PartKey(v[0] ? v[0] : "", v[1] ? v[1] : ""));
            if (at != wanted.end()) {
                found(at->second, partId, v, n);
            }
            return true;
        },
        error);
}

}  // namespace kes
