#include "partsdb/parts_import.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include "partsdb/part_keys.h"
#include "platform/output_file.h"
#include "platform/platform.h"

namespace kes {
namespace {

// ---- reading CSV --------------------------------------------------------------------------------

// No column holds more than 255 characters, which UTF-8 writes in at most 4 × 255 bytes: a field
// that passes this is too long for any column, and no more of it is kept.
constexpr size_t kFieldBytes = 4 * 255;

struct CsvField {
    std::string text;       // spaces around the value already taken off
    bool overlong = false;  // more than kFieldBytes: text holds the first kFieldBytes only
};

// RFC 4180, streaming: fields are separated by commas, records end with CRLF, LF or a lone CR,
// quoted fields hold anything with "" for a quote. Spaces around a field (outside or inside its
// quotes) are not part of it, blank lines are skipped, and a record knows the line it starts on.
// The whole file never needs to be in memory, and neither does a field: a field keeps at most
// kFieldBytes and a record at most maxFields fields (the rest are only counted). The common CSV
// libraries grow a field's buffer to the field's length, which a hostile file makes gigabytes.
class CsvParser {
  public:
    // Called with each record: its line, its first min(count, maxFields) fields and how many
    // fields it has. False stops the parse.
    using RecordFunction = bool (*)(void* user, int line, const std::vector<CsvField>& fields,
                                    size_t count);

    CsvParser(RecordFunction onRecord, void* user) : onRecord_(onRecord), user_(user) {
        SetMaxFields(1);
    }

    void SetMaxFields(size_t count) {
        maxFields_ = count;
        if (fields_.size() < count) {
            fields_.resize(count);
        }
    }

    // False on malformed CSV (error says why and where) or when the record function stopped.
    bool Feed(std::string_view block) {
        for (const char c : block) {
            if (stopped_) {
                return false;
            }
            const bool afterCr = lastWasCr_;
            lastWasCr_ = c == '\r';
            if (!Take(c)) {
                return false;
            }
            if (c == '\r' || (c == '\n' && !afterCr)) {
                // Line numbers are ints in every report; a file of more lines (gigabytes of line
                // ends) is refused rather than numbered wrongly. Records and their counts never
                // outnumber the lines.
                if (line_ == kMaxLines) {
                    return Malformed("the file has more lines than an import reads");
                }
                ++line_;  // CRLF is one line end
            }
        }
        return !stopped_;
    }

    // The end of the file: ends the last record. False as Feed.
    bool Finish() {
        if (stopped_) {
            return false;
        }
        if (state_ == State::Quoted) {
            return Malformed("a quoted field is not closed at the end of the file");
        }
        if (recordBegun_) {
            EndField();  // the end of the file ends the last field and record
        }
        return EndRecord();
    }

    const std::string& error() const { return error_; }
    bool stopped() const { return stopped_; }

  private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted };

    bool Take(char c) {
        const bool end = c == '\r' || c == '\n';
        if (!recordBegun_) {
            if (end) {
                return true;  // a blank line, or the LF of a CRLF
            }
            recordBegun_ = true;
            recordLine_ = line_;
        }
        switch (state_) {
            case State::FieldStart:
                if (c == ' ') {
                    return true;
                }
                if (c == '"') {
                    state_ = State::Quoted;
                    quoted_ = true;
                    return true;
                }
                if (c == ',') {
                    return EndField();
                }
                if (end) {
                    return EndField() && EndRecord();
                }
                state_ = State::Unquoted;
                Append(c);
                return true;
            case State::Unquoted:
                if (c == ',') {
                    return EndField();
                }
                if (end) {
                    return EndField() && EndRecord();
                }
                if (c == '"') {
                    return Malformed("a quote inside an unquoted field");
                }
                Append(c);
                return true;
            case State::Quoted:
                if (c == '"') {
                    state_ = State::QuoteInQuoted;
                } else {
                    Append(c);
                }
                return true;
            case State::QuoteInQuoted:
                if (c == '"') {
                    Append('"');
                    state_ = State::Quoted;
                    return true;
                }
                [[fallthrough]];
            case State::AfterQuoted:
                if (c == ',') {
                    return EndField();
                }
                if (end) {
                    return EndField() && EndRecord();
                }
                if (c == ' ') {
                    state_ = State::AfterQuoted;
                    return true;
                }
                return Malformed("text after the closing quote of a field");
        }
        return true;
    }

    // Adds one byte of a field: spaces wait until something follows them, so that the spaces
    // around a value cost nothing.
    void Append(char c) {
        if (field_ >= maxFields_) {
            return;
        }
        CsvField& f = fields_[field_];
        if (c == ' ') {
            spaces_ += !f.text.empty();
            return;
        }
        if (f.overlong || f.text.size() + spaces_ + 1 > kFieldBytes) {
            if (!f.overlong) {
                f.text.append(std::min(spaces_, kFieldBytes - f.text.size()), ' ');
                f.text.append(std::min<size_t>(1, kFieldBytes - f.text.size()), c);
                f.overlong = true;
            }
            spaces_ = 0;
            return;
        }
        f.text.append(spaces_, ' ');
        spaces_ = 0;
        f.text += c;
    }

    bool EndField() {
        ++field_;
        spaces_ = 0;
        quotedFields_ += quoted_;
        quoted_ = false;
        state_ = State::FieldStart;
        return true;
    }

    bool EndRecord() {
        if (recordBegun_) {
            // A line of spaces alone is blank too.
            const bool blank = field_ == 1 && quotedFields_ == 0 && fields_[0].text.empty() &&
                               !fields_[0].overlong;
            if (!blank && !onRecord_(user_, recordLine_, fields_, field_)) {
                stopped_ = true;
            }
        }
        for (size_t i = 0; i < std::min(field_, fields_.size()); ++i) {
            fields_[i].text.clear();
            fields_[i].overlong = false;
        }
        field_ = 0;
        quotedFields_ = 0;
        recordBegun_ = false;
        state_ = State::FieldStart;
        return !stopped_;
    }

    bool Malformed(const char* what) {
        error_ = "line " + std::to_string(recordLine_) + ": " + what;
        return false;
    }

    RecordFunction onRecord_;
    void* user_;
    std::vector<CsvField> fields_;
    size_t maxFields_ = 1;
    size_t field_ = 0;  // the field being read
    size_t spaces_ = 0;
    size_t quotedFields_ = 0;
    State state_ = State::FieldStart;
    bool quoted_ = false, recordBegun_ = false, lastWasCr_ = false, stopped_ = false;
    int line_ = 1, recordLine_ = 1;
    std::string error_;
    static constexpr int kMaxLines = std::numeric_limits<int>::max();
};

// ---- texts --------------------------------------------------------------------------------------

// Characters no value may hold: they are invisible, end lines, or reorder what a terminal or a
// dialog shows (the bidirectional embeddings, overrides and isolates).
bool IsControl(UChar32 c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Code points in text, counting each lead byte; invalid UTF-8 is refused elsewhere.
size_t CodePoints(std::string_view text) {
    size_t n = 0;
    for (const char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

// The first limit code points of text.
std::string FirstCodePoints(std::string_view text, size_t limit) {
    size_t end = 0, n = 0;
    while (end < text.size()) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && n++ == limit) {
            break;
        }
        ++end;
    }
    return std::string(text.substr(0, end));
}

// Why text cannot be a value (invalid UTF-8, a control character), or an empty text.
std::string TextProblem(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t size = int32_t(text.size());
    for (int32_t i = 0; i < size;) {
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (c < 0) {
            return "is not valid UTF-8";
        }
        if (c == 0) {
            return "holds a NUL character";
        }
        if (IsControl(c)) {
            return "holds a control character";
        }
    }
    return {};
}

std::string Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::string CutUtf8(std::string s, size_t bytes) {
    if (s.size() <= bytes) {
        return s;
    }
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) {
        --end;  // not inside a character
    }
    s.resize(end);
    return s;
}

// ---- the rules of a record ----------------------------------------------------------------------

enum class Kind { Text, Number, Lifecycle };
struct ColumnRule {
    std::string_view name;
    Kind kind;
    size_t limit;  // characters for texts, digits for numbers
};

const std::vector<ColumnRule>& Rules() {
    static const std::vector<ColumnRule> rules = {
        {"manufacturer_part_number", Kind::Text, 128},
        {"manufacturer", Kind::Text, 128},
        {"generic_name", Kind::Text, 128},
        {"category", Kind::Text, 64},
        {"revision", Kind::Text, 32},
        {"part_description", Kind::Text, 255},
        {"lifecycle_status", Kind::Lifecycle, 32},
        {"unit_count", Kind::Number, 5},
        {"total_pin_count", Kind::Number, 6},
        {"body_length_um", Kind::Number, 12},
        {"body_width_um", Kind::Number, 12},
        {"body_height_um", Kind::Number, 12},
        {"package_code", Kind::Text, 64},
        {"datasheet_url", Kind::Text, 255},
        {"source_record_id", Kind::Text, 255},
    };
    return rules;
}
constexpr size_t kMpn = 0, kManufacturer = 1, kCategory = 3, kSourceRecord = 14;
constexpr size_t kSourceNameLimit = 128, kLicenseLimit = 64, kRevisionLimit = 128;

// Checks one value, cutting an over-long text when truncate allows it (cut says so); gives the
// broken rule, or an empty text.
std::string Check(const ColumnRule& rule, std::string& value, bool overlong, bool truncate,
                  bool& cut) {
    const std::string name(rule.name);
    cut = false;
    if (rule.kind == Kind::Text && truncate && (overlong || CodePoints(value) > rule.limit)) {
        // A cut at a space would leave it behind the value, where no value keeps one.
        value = Trim(FirstCodePoints(value, rule.limit));
        overlong = false;
        cut = true;
    }
    if (overlong) {
        switch (rule.kind) {
            case Kind::Text:
                return name + " is longer than " + std::to_string(rule.limit) + " characters";
            case Kind::Number:
                return name + " is not a whole number of at most " + std::to_string(rule.limit) +
                       " digits";
            case Kind::Lifecycle:
                return name + " is not one of active, nrnd, eol, obsolete, unknown";
        }
    }
    if (const std::string problem = TextProblem(value); !problem.empty()) {
        return name + " " + problem;
    }
    switch (rule.kind) {
        case Kind::Number:
            if (value.empty()) {
                return {};
            }
            if (value.size() > rule.limit || value.find_first_not_of("0123456789") != value.npos) {
                return name + " is not a whole number of at most " + std::to_string(rule.limit) +
                       " digits";
            }
            return {};
        case Kind::Lifecycle:
            value = platform::AsciiLower(value);
            if (value.empty()) {
                value = "unknown";
            }
            if (value != "active" && value != "nrnd" && value != "eol" && value != "obsolete" &&
                value != "unknown") {
                return name + " is not one of active, nrnd, eol, obsolete, unknown";
            }
            return {};
        case Kind::Text:
            if (CodePoints(value) > rule.limit) {
                return name + " is longer than " + std::to_string(rule.limit) + " characters";
            }
            return {};
    }
    return {};
}

// The source name or license of an import, held to its column like a value. False with the
// report's error when it cannot be stored.
bool CheckName(const char* what, std::string& value, size_t limit, bool truncate,
               ImportReport& report) {
    std::string problem = TextProblem(value);
    if (problem.empty() && value.empty()) {
        problem = "is empty";
    }
    if (problem.empty() && CodePoints(value) > limit) {
        if (truncate) {
            value = FirstCodePoints(value, limit);
            report.notes.push_back(std::string(what) + " cut to " + std::to_string(limit) +
                                   " characters");
        } else {
            problem = "is longer than " + std::to_string(limit) + " characters";
        }
    }
    if (problem.empty()) {
        return true;
    }
    report.fault = ImportFault::Options;
    report.error = std::string(what) + " " + problem;
    return false;
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// ---- talking to the database --------------------------------------------------------------------

// Values reach SQL only as literals the adapter quoted; the buffer is kept between calls, since an
// import quotes millions of values.
std::string Quote(const std::string& value) {
    thread_local std::vector<char> buffer;
    if (buffer.size() < value.size() * 2 + 3) {
        buffer.resize(value.size() * 2 + 3);
    }
    if (!PartsDb_QuoteLiteral(value.c_str(), buffer.data(), buffer.size())) {
        return "''";  // cannot happen: the buffer holds every value doubled
    }
    return std::string(buffer.data());
}

std::string QuoteOrNull(const std::string& value) {
    return value.empty() ? "null" : Quote(value);
}

int FirstValue(int fieldCount, const char* const*, const char* const* values, void* user) {
    auto& out = *static_cast<std::optional<std::string>*>(user);
    if (fieldCount >= 1 && values[0] != nullptr) {
        out = values[0];
    }
    return 0;
}

std::optional<std::string> QueryValue(PartsDb& db, const std::string& sql, bool& ok) {
    std::optional<std::string> value;
    ok = PartsDb_Query(&db, sql.c_str(), FirstValue, &value) != 0;
    return value;
}

// Runs "select part_id, ... from ... where <idColumn> > N order by <idColumn> limit M" page by
// page, so that neither backend holds more than one page of a large table at a time (a server
// hands over a whole result at once). row gets the id and the other columns; false stops it.
// Parts are only ever added with rising ids, so the pages join up without gaps.
// pageEnd runs after each page, outside the query (so it may run statements); false stops.
template <typename Row, typename PageEnd>
bool QueryPages(PartsDb& db, const std::string& select, const std::string& from,
                const std::string& idColumn, Row row, PageEnd pageEnd) {
    constexpr int kPageRows = 2000;
    struct Page {
        Row* row;
        int64_t last;
        int rows;
        bool stopped;
    } page{&row, -1, 0, false};
    do {
        page.rows = 0;
        const std::string sql = "select " + idColumn + ", " + select + " from " + from + " where " +
                                idColumn + " > " + std::to_string(page.last) + " order by " +
                                idColumn + " limit " + std::to_string(kPageRows) + ";";
        const int ok = PartsDb_Query(
            &db, sql.c_str(),
            [](int n, const char* const*, const char* const* v, void* user) {
                auto& p = *static_cast<Page*>(user);
                if (n < 1 || v[0] == nullptr) {
                    return 1;
                }
                p.last = std::strtoll(v[0], nullptr, 10);
                ++p.rows;
                if (!(*p.row)(p.last, n - 1, v + 1)) {
                    p.stopped = true;
                    return 0;
                }
                return 1;
            },
            &page);
        if (!ok || !pageEnd()) {
            return false;
        }
    } while (page.rows == kPageRows && !page.stopped);
    return true;
}

template <typename Row>
bool QueryPages(PartsDb& db, const std::string& select, const std::string& from,
                const std::string& idColumn, Row row) {
    return QueryPages(db, select, from, idColumn, row, [] { return true; });
}

class Importer {
  public:
    Importer(PartsDb& db, const ImportOptions& options, ImportReport& report)
        : db_(db), options_(options), report_(report), parser_(OnRecordThunk, this) {
        parser_.SetMaxFields(Rules().size() + 1);  // one more than a valid header can have
    }

    bool Run(const CsvReadFunction& read) {
        std::vector<char> block(64 * 1024);
        bool first = true;
        for (;;) {
            std::string readError;
            size_t filled = 0;
            long got = 0;
            // The first block holds at least the byte-order mark's three bytes, unless the file
            // is shorter.
            do {
                got = read(block.data() + filled, block.size() - filled, readError);
                if (got > 0) {
                    filled += size_t(got);
                }
            } while (first && got > 0 && filled < 3);
            if (got < 0) {
                return Fail(ImportFault::Input,
                            readError.empty() ? "the file cannot be read" : readError);
            }
            std::string_view data(block.data(), filled);
            if (first && data.starts_with("\xEF\xBB\xBF")) {
                data.remove_prefix(3);
            }
            first = false;
            if (!parser_.Feed(data) || (got == 0 && !parser_.Finish())) {
                if (!parser_.stopped()) {
                    return Fail(ImportFault::Input, "malformed CSV at " + parser_.error());
                }
                return Fail(ImportFault::Input, "the import stopped");  // a reason came first
            }
            if (got == 0) {
                break;
            }
        }
        if (!header_) {
            return Fail(ImportFault::Input, "the file has no header row");
        }
        return Finish();
    }

  private:
    bool Fail(ImportFault fault, std::string error) {
        if (report_.error.empty()) {
            report_.error = std::move(error);
            report_.fault = fault;
        }
        if (begun_) {
            PartsDb_Execute(&db_, "rollback;");
            begun_ = false;
        }
        return false;
    }

    bool DatabaseFailed() { return Fail(ImportFault::Database, PartsDb_LastError(&db_)); }

    bool Exec(const std::string& sql) {
        return PartsDb_Execute(&db_, sql.c_str()) || DatabaseFailed();
    }

    static bool OnRecordThunk(void* self, int line, const std::vector<CsvField>& fields,
                              size_t count) {
        auto& importer = *static_cast<Importer*>(self);
        return importer.header_ ? importer.OnRecord(line, fields, count)
                                : importer.Header(fields, count);
    }

    bool Header(const std::vector<CsvField>& fields, size_t count) {
        header_ = true;
        columnOf_.assign(Rules().size(), -1);
        // A header of more names than there are columns repeats or invents one among its first
        // Rules().size() + 1, which are kept.
        for (size_t i = 0; i < std::min(count, fields.size()); ++i) {
            const std::string name = platform::AsciiLower(fields[i].text);
            size_t rule = 0;
            while (!fields[i].overlong && rule < Rules().size() && Rules()[rule].name != name) {
                ++rule;
            }
            if (fields[i].overlong || rule == Rules().size()) {
                return Fail(ImportFault::Input, "unknown column \"" + Printable(CutUtf8(name, 64)) +
                                                    "\" in the header");
            }
            if (columnOf_[rule] >= 0) {
                return Fail(ImportFault::Input,
                            "column \"" + name + "\" appears twice in the header");
            }
            columnOf_[rule] = int(i);
        }
        for (size_t required : {kMpn, kManufacturer}) {
            if (columnOf_[required] < 0) {
                return Fail(ImportFault::Input, "the header lacks the column \"" +
                                                    std::string(Rules()[required].name) + "\"");
            }
        }
        columns_ =
            size_t(std::count_if(columnOf_.begin(), columnOf_.end(), [](int c) { return c >= 0; }));
        parser_.SetMaxFields(columns_);
        return Begin();
    }

    int64_t Sequence(const char* name, bool& ok) {
        const auto value = QueryValue(
            db_, "select next_id from id_sequences where sequence_name = " + Quote(name) + ";", ok);
        return ok && value ? std::strtoll(value->c_str(), nullptr, 10) : 0;
    }

    // Reads what the import needs to know; a real import also opens its transaction and makes
    // its job (and its source on first use). A dry run only reads.
    bool Begin() {
        if (!options_.dryRun) {
            if (!BeginLocked() || !BeginJob()) {
                return false;
            }
        }
        if (!KnowParts()) {
            return false;
        }
        // Categories by name; of names that fold alike, the oldest.
        return QueryPages(db_, "category_name", "part_categories", "category_id",
                          [this](int64_t id, int n, const char* const* v) {
                              if (n >= 1 && v[0]) {
                                  categories_.emplace(FoldCase(Trim(v[0])), id);
                              }
                              return true;
                          }) ||
               DatabaseFailed();
    }

    // Makes the parts there already known to the duplicate rule by their keys (folded
    // manufacturer and number), without reading the catalogue: the key table answers for the
    // parts it covers, and only the parts it does not cover yet are read and keyed. An import
    // makes the table where there is none (a database from before it) and adds the missing keys,
    // once; an account that may not make tables keeps the keys in a table of its transaction
    // instead, filled from every part. A dry run, which writes nothing, keeps the keys the table
    // lacks in memory.
    bool KnowParts() {
        server_ = PartsDbIsServer(db_);
        bool exists = false;
        int64_t through = 0;
        std::string error;
        if (!KeyedThrough(db_, server_, exists, through, error)) {
            return Fail(ImportFault::Database, error);
        }
        keyed_ = exists;
        if (!exists) {
            through = std::numeric_limits<int64_t>::min();
        }
        if (!options_.dryRun && !exists) {
            if (!MakeKeysTable()) {
                return false;
            }
            keyed_ = true;
        }
        const bool ok = ForEachPartAfter(
            db_, through, "",
            [this](int64_t partId, const char* const* v, int n) {
                if (n >= 2) {
                    std::string key = PartKey(v[0] ? v[0] : "", v[1] ? v[1] : "");
                    if (options_.dryRun) {
                        known_.insert(std::move(key));
                    } else {
                        AddKey(partId, key);
                    }
                }
                return true;
            },
            error, [this] { return options_.dryRun || Flush(keys_); });
        return ok || Fail(ImportFault::Database, error);
    }

    // The key table, or where the account may not make it (a server whose schema belongs to
    // someone else), the transaction's own table of the same form.
    bool MakeKeysTable() {
        if (!Exec("savepoint import_keys;")) {
            return false;
        }
        bool made = true;
        for (const std::string& sql : PartKeysTableStatements(server_)) {
            if (made && !PartsDb_Execute(&db_, sql.c_str())) {
                made = false;
            }
        }
        if (made) {
            return Exec("release savepoint import_keys;");
        }
        if (!Exec("rollback to savepoint import_keys;") ||
            !Exec("release savepoint import_keys;")) {
            return false;
        }
        keysTable_ = kOwnKeysTable;
        keys_.table = kOwnKeysTable;
        return Exec("create temp table " + std::string(kOwnKeysTable) +
                    "(part_id bigint not null, part_key text not null);") &&
               Exec("create index " + std::string(kOwnKeysTable) + "_key on " + kOwnKeysTable +
                    "(part_key);");
    }

    void AddKey(int64_t partId, const std::string& key) {
        keys_.Value(std::to_string(partId));
        keys_.Value(key);
        ++keys_.rows;  // flushed before the keys are asked for, never part way through a query
    }

    // Opens the import's transaction holding the one lock all imports take, before any id or
    // part is read: a second import waits for the first, then reads the ids and parts it
    // committed, so no id is handed out twice and its duplicate rule sees the first one's
    // parts. The lock is a write to the job sequence's row, plain SQL both engines take alike:
    // the server holds the row until the transaction ends (and reads the committed state in
    // each later statement); the file holds its single writer's lock. Either engine gives up
    // waiting after a short while, the file's with "database is locked", the server's with its
    // lock timeout (kept well below its limit on answers); then the import starts its
    // transaction again, so that it waits as long as another import takes, up to kLockWait.
    bool BeginLocked() {
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        for (;;) {
            if (!Exec("begin;")) {
                return false;
            }
            begun_ = true;
            if (PartsDb_Execute(&db_,
                                "update id_sequences set next_id = next_id where "
                                "sequence_name = 'import_job';")) {
                return true;
            }
            const char* error = PartsDb_LastError(&db_);
            const bool busy = std::strstr(error, "database is locked") ||
                              std::strstr(error, "canceling statement due to lock timeout");
            if (!busy) {
                return DatabaseFailed();
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return Fail(ImportFault::Database,
                            "another import has held the parts database for " +
                                std::to_string(kLockWait.count()) +
                                " minutes; try again when it has finished");
            }
            PartsDb_Execute(&db_, "rollback;");
            begun_ = false;
        }
    }
    static constexpr std::chrono::minutes kLockWait{30};

    bool BeginJob() {
        bool ok = true;
        for (const char* name :
             {"category", "part", "source", "provenance", "import_job", "staging"}) {
            next_[name] = Sequence(name, ok);
            if (!ok || next_[name] <= 0) {
                return Fail(ImportFault::Database,
                            "the id sequence \"" + std::string(name) + "\" cannot be read");
            }
        }
        // The source, made on first use.
        const auto source = QueryValue(db_,
                                       "select source_id from part_sources where source_name = " +
                                           Quote(options_.source) + ";",
                                       ok);
        if (!ok) {
            return DatabaseFailed();
        }
        if (source) {
            sourceId_ = std::strtoll(source->c_str(), nullptr, 10);
        } else {
            sourceId_ = next_["source"]++;
            if (!Exec("insert into part_sources values(" + Quote(std::to_string(sourceId_)) + "," +
                      Quote(options_.source) + ",null," + Quote(options_.license) + ",null," +
                      Quote("import") + "," + Quote(started_) + ");")) {
                return false;
            }
        }
        jobId_ = next_["import_job"]++;
        report_.jobId = jobId_;
        return Exec("insert into import_jobs values(" + Quote(std::to_string(jobId_)) + "," +
                    Quote(std::to_string(sourceId_)) + "," + Quote(started_) + ",null," +
                    QuoteOrNull(options_.sourceRevision) + ",'running',0,0,0);");
    }

    bool OnRecord(int line, const std::vector<CsvField>& fields, size_t count) {
        if (pendingCount_ == pending_.size()) {
            pending_.emplace_back();
        }
        Pending& record = pending_[pendingCount_++];
        record.line = line;
        std::vector<std::string>& values = record.values;
        values.assign(Rules().size(), std::string());
        std::string& problem = record.problem;
        problem.clear();
        if (count != columns_) {
            problem = "the record has " + std::to_string(count) + " fields where the header has " +
                      std::to_string(columns_);
        }
        std::string& cuts = record.cuts;
        cuts.clear();
        int& cutCount = record.cutCount;
        cutCount = 0;
        for (size_t r = 0; r < Rules().size() && problem.empty(); ++r) {
            bool overlong = false;
            if (columnOf_[r] >= 0) {
                const CsvField& field = fields[size_t(columnOf_[r])];
                values[r] = field.text;
                overlong = field.overlong;
                // One apostrophe before what a spreadsheet would run is the export's guard.
                if (values[r].size() > 1 && values[r][0] == '\'' &&
                    platform::CsvCellRunsAsFormula(std::string_view(values[r]).substr(1))) {
                    values[r].erase(0, 1);
                }
            }
            bool cut = false;
            problem = Check(Rules()[r], values[r], overlong, options_.truncate, cut);
            if (cut) {
                cuts += (cutCount++ ? ", " : "") + std::string(Rules()[r].name) + " cut to " +
                        std::to_string(Rules()[r].limit) + " characters";
            }
        }
        if (problem.empty()) {
            for (size_t required : {kMpn, kManufacturer}) {
                if (values[required].empty() && problem.empty()) {
                    problem = std::string(Rules()[required].name) + " is missing";
                }
            }
        }
        return pendingCount_ < kSettleRecords || Settle();
    }

    // Records wait in a batch until the duplicate rule has looked at all their keys at once;
    // then they are counted, reported and written in file order. A batch holds at most a
    // record's longest values times kSettleRecords, a few megabytes even for a hostile file.
    static constexpr size_t kSettleRecords = 1024;
    struct Pending {
        int line = 0;
        std::vector<std::string> values;
        std::string problem, cuts;
        int cutCount = 0;
        std::string key;  // of a record without a problem
    };

    // Decides the waiting records: the duplicate rule over their keys together, then each
    // record's outcome and rows.
    bool Settle() {
        if (!Known()) {
            return false;
        }
        size_t k = 0;
        for (size_t i = 0; i < pendingCount_; ++i) {
            Pending& p = pending_[i];
            const bool duplicate = p.problem.empty() && knownKeys_[k++];
            if (!Decide(p.line, p.values, p.problem, p.cuts, p.cutCount, duplicate, p.key)) {
                return false;
            }
        }
        pendingCount_ = 0;
        return true;
    }

    // Whether the key of each waiting record without a problem (in order) is known: a part with
    // it is stored, or an earlier record has it. Keys are compared as the texts they are, never
    // by a hash of them alone. One statement asks the key table for the batch's keys, after the
    // parts and keys of earlier batches have been written, so that it sees them too.
    bool Known() {
        batchKeys_.clear();
        for (size_t i = 0; i < pendingCount_; ++i) {
            Pending& p = pending_[i];
            if (p.problem.empty()) {
                p.key = PartKey(p.values[kManufacturer], p.values[kMpn]);
                batchKeys_.push_back(p.key);
            } else {
                p.key.clear();
            }
        }
        std::unordered_set<std::string_view> stored;  // keys of parts stored
        if (keyed_ && !batchKeys_.empty()) {
            if (!options_.dryRun && (!Flush(parts_) || !Flush(keys_))) {
                return false;
            }
            std::string error;
            if (!FindKeyedParts(
                    db_, keysTable_, batchKeys_, "",
                    [this, &stored](size_t key, int64_t, const char* const*, int) {
                        stored.insert(batchKeys_[key]);
                    },
                    error)) {
                return Fail(ImportFault::Database, error);
            }
        }
        knownKeys_.assign(batchKeys_.size(), false);
        std::unordered_set<std::string_view> batch;  // a real import's keys of this batch
        for (size_t i = 0; i < batchKeys_.size(); ++i) {
            const std::string& key = batchKeys_[i];
            knownKeys_[i] = stored.count(key) > 0 || (options_.dryRun ? !known_.insert(key).second
                                                                      : !batch.insert(key).second);
        }
        return true;
    }

    // Counts, reports and writes one record whose duplicate rule has been applied.
    bool Decide(int line, std::vector<std::string>& values, std::string& problem,
                const std::string& cuts, int cutCount, bool duplicate, const std::string& key) {
        std::string status = "accepted";
        if (!problem.empty()) {
            status = "rejected";
            ++report_.rejected;
            Tell(options_.onRefusal, report_.refusals, {line, problem});
        } else if (duplicate) {
            status = "duplicate";
            problem = "a part with this manufacturer and number exists already";
            ++report_.duplicates;
        } else {
            ++report_.accepted;
            if (cutCount > 0) {
                report_.truncated += cutCount;
                Tell(options_.onCut, report_.cuts, {line, cuts});
            }
        }
        if (options_.dryRun) {
            return true;
        }
        std::string normalized;
        for (size_t r = 0; r < values.size(); ++r) {
            normalized += (r ? "|" : "") + values[r];
        }
        const std::string hash = Sha256Hex(normalized);
        // Rejected texts may not fit their columns or be no text at all: staged cut and checked.
        auto staged = [&](size_t r, size_t bytes) {
            std::string v = CutUtf8(values[r], bytes);
            return TextProblem(v).empty() ? v : std::string();
        };
        std::string note = "line " + std::to_string(line);
        if (!problem.empty()) {
            note += ": " + problem;
        } else if (cutCount > 0) {
            note += ": " + cuts;
        }
        const int64_t stagingId = next_["staging"]++;
        staging_.Value(std::to_string(stagingId));
        staging_.Value(std::to_string(jobId_));
        staging_.ValueOrNull(staged(kSourceRecord, 255));
        staging_.ValueOrNull(staged(kMpn, 128));
        staging_.ValueOrNull(staged(kManufacturer, 128));
        staging_.ValueOrNull(staged(kCategory, 64));
        staging_.ValueOrNull(status != "rejected" ? CutUtf8(normalized, 255) : std::string());
        staging_.Value(hash);
        staging_.Value(status);
        staging_.ValueOrNull(CutUtf8(note, 255));
        if (!EndRow(staging_)) {
            return false;
        }
        return status != "accepted" || InsertPart(values, hash, key);
    }

    static void Tell(const std::function<void(const RecordOutcome&)>& to,
                     std::vector<RecordOutcome>& orKeep, RecordOutcome outcome) {
        if (to) {
            to(outcome);
        } else {
            orKeep.push_back(std::move(outcome));
        }
    }

    bool InsertPart(const std::vector<std::string>& v, const std::string& hash,
                    const std::string& key) {
        std::string category;  // none: NULL
        if (!v[kCategory].empty()) {
            const std::string key = FoldCase(v[kCategory]);
            auto it = categories_.find(key);
            if (it == categories_.end()) {
                const int64_t id = next_["category"]++;
                if (!Exec("insert into part_categories values(" + Quote(std::to_string(id)) + "," +
                          Quote(v[kCategory]) + ",null,50);")) {
                    return false;
                }
                it = categories_.emplace(key, id).first;
            }
            category = std::to_string(it->second);
        }
        const int64_t partId = next_["part"]++;
        parts_.Value(std::to_string(partId));
        parts_.Value(v[0]);
        parts_.Value(v[1]);
        parts_.ValueOrNull(v[2]);
        parts_.ValueOrNull(category);
        for (size_t r : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
            parts_.ValueOrNull(v[r]);
        }
        parts_.Value("unreviewed");
        if (!EndRow(parts_)) {
            return false;
        }
        AddKey(partId, key);
        const int64_t provenanceId = next_["provenance"]++;
        provenance_.Value(std::to_string(provenanceId));
        provenance_.Value(std::to_string(partId));
        provenance_.Value(std::to_string(sourceId_));
        provenance_.Value("record");
        provenance_.ValueOrNull(v[kSourceRecord]);
        provenance_.Null();
        provenance_.ValueOrNull(options_.sourceRevision);
        provenance_.Value(started_);
        provenance_.Value(hash);
        provenance_.Value("unreviewed");
        return EndRow(provenance_);
    }

    // Rows go to their table a few thousand at a time through the engine's bulk path, which
    // takes the values as data: no statement text is built or read per row. The values of the
    // rows waiting are kept end to end in one buffer, so a batch costs little more than its
    // bytes, and the buffers are reused from batch to batch.
    struct Batch {
        const char* table;
        int32_t columns;
        std::string data = {};                 // the values, each ended by a NUL
        std::vector<ptrdiff_t> starts = {};    // where each value starts in data; -1: NULL
        std::vector<const char*> values = {};  // the values as the engine takes them
        int32_t rows = 0;

        void Value(std::string_view value) {
            starts.push_back(ptrdiff_t(data.size()));
            data.append(value);
            data.push_back('\0');
        }
        void Null() { starts.push_back(-1); }
        void ValueOrNull(std::string_view value) { value.empty() ? Null() : Value(value); }
    };
    static constexpr int32_t kBatchRows = 2048;

    // Ends a row that gave exactly batch.columns values.
    bool EndRow(Batch& batch) { return ++batch.rows < kBatchRows || Flush(batch); }

    bool Flush(Batch& batch) {
        if (batch.rows == 0) {
            return true;
        }
        batch.values.resize(batch.starts.size());
        for (size_t i = 0; i < batch.starts.size(); ++i) {
            batch.values[i] = batch.starts[i] < 0 ? nullptr : batch.data.data() + batch.starts[i];
        }
        const bool ok =
            PartsDb_InsertRows(&db_, batch.table, batch.columns, batch.rows, batch.values.data());
        batch.data.clear();
        batch.starts.clear();
        batch.rows = 0;
        return ok || DatabaseFailed();
    }

    bool Finish() {
        if (!Settle()) {
            return false;
        }
        if (options_.dryRun) {
            return true;
        }
        if (!Flush(parts_) || !Flush(keys_) || !Flush(staging_) || !Flush(provenance_)) {
            return false;
        }
        if (keysTable_ == kOwnKeysTable &&
            !Exec("drop table " + std::string(kOwnKeysTable) + ";")) {
            return false;
        }
        for (const auto& [name, value] : next_) {
            if (!Exec("update id_sequences set next_id = " + Quote(std::to_string(value)) +
                      " where sequence_name = " + Quote(name) + ";")) {
                return false;
            }
        }
        if (!Exec("update import_jobs set finished_utc = " + Quote(UtcNow()) +
                  ", status = 'completed', accepted_count = " +
                  Quote(std::to_string(report_.accepted)) +
                  ", rejected_count = " + Quote(std::to_string(report_.rejected)) +
                  ", duplicate_count = " + Quote(std::to_string(report_.duplicates)) +
                  " where import_job_id = " + Quote(std::to_string(jobId_)) + ";")) {
            return false;
        }
        if (!Exec("commit;")) {
            return false;
        }
        begun_ = false;
        return true;
    }

    PartsDb& db_;
    const ImportOptions& options_;
    ImportReport& report_;
    CsvParser parser_;
    const std::string started_ = UtcNow();
    bool header_ = false, begun_ = false;
    std::vector<int> columnOf_;  // by rule: the file's column, or -1
    size_t columns_ = 0;         // columns the header names
    std::map<std::string, int64_t> next_;
    std::map<std::string, int64_t> categories_;  // by folded name
    std::unordered_set<std::string> known_;      // a dry run's keys the key table lacks
    std::vector<Pending> pending_;               // records waiting for the duplicate rule
    size_t pendingCount_ = 0;                    // how many of pending_ wait
    std::vector<std::string> batchKeys_;         // the waiting records' keys
    std::vector<bool> knownKeys_;                // which of them were known
    bool server_ = false;                        // the database is on a server
    bool keyed_ = false;                         // a key table answers for stored parts
    const char* keysTable_ = kPartKeysTable;     // the key table asked and written
    // The keys' table of an import that may not make the key table: the transaction's own,
    // gone when it ends.
    static constexpr const char* kOwnKeysTable = "import_known_keys";
    int64_t sourceId_ = 0, jobId_ = 0;
    Batch parts_{"parts", 16}, staging_{"import_staging", 10}, provenance_{"part_provenance", 10};
    Batch keys_{kPartKeysTable, 2};
};

}  // namespace

const std::vector<std::string_view>& ImportColumns() {
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> names;
        for (const ColumnRule& rule : Rules()) {
            names.push_back(rule.name);
        }
        return names;
    }();
    return columns;
}

bool HasPartsSchema(PartsDb& db) {
    bool ok = false;
    const auto version = QueryValue(db, "select schema_version from schema_versions;", ok);
    return ok && version.has_value();
}

ImportReport ImportParts(PartsDb& db, const CsvReadFunction& read, const ImportOptions& given) {
    ImportReport report;
    ImportOptions options = given;
    // The file's name stands in the job and the provenance as it may be shown, and names the
    // source unless one is given.
    options.sourceRevision = FirstCodePoints(Printable(given.sourceRevision), kRevisionLimit);
    if (options.source.empty()) {
        options.source = options.sourceRevision.empty()
                             ? std::string("local CSV")
                             : FirstCodePoints(options.sourceRevision, kSourceNameLimit);
    }
    if (!CheckName("the source name", options.source, kSourceNameLimit, options.truncate, report) ||
        !CheckName("the license", options.license, kLicenseLimit, options.truncate, report)) {
        return report;
    }
    if (!HasPartsSchema(db)) {
        report.fault = ImportFault::Database;
        report.error = "the home holds no parts database (run schemaforge on it first)";
        return report;
    }
    Importer importer(db, options, report);
    report.ran = importer.Run(read);
    if (!report.ran) {
        report.accepted = report.rejected = report.duplicates = report.truncated = 0;
    }
    return report;
}

ImportReport ImportPartsFromDescriptor(PartsDb& db, int fd, const ImportOptions& options) {
    return ImportParts(
        db,
        [fd](char* buffer, size_t size, std::string& error) -> long {
            for (;;) {
                const ssize_t got = platform::Sys().read(fd, buffer, size);
                if (got >= 0) {
                    return long(got);
                }
                if (errno != EINTR) {
                    error = std::string("cannot read the file: ") + std::strerror(errno);
                    return -1;
                }
            }
        },
        options);
}

ImportReport ImportParts(PartsDb& db, std::string_view csv, const ImportOptions& options) {
    size_t at = 0;
    return ImportParts(
        db,
        [&](char* buffer, size_t size, std::string&) -> long {
            const size_t n = std::min(size, csv.size() - at);
            std::memcpy(buffer, csv.data() + at, n);
            at += n;
            return long(n);
        },
        options);
}

bool ExportParts(PartsDb& db, const CsvSink& sink, std::string& error) {
    std::vector<std::string> header(ImportColumns().begin(), ImportColumns().end());
    struct State {
        const CsvSink* sink;
        std::string buffer;
        std::string error;
        std::vector<std::string> fields;
        bool sinkFailed = false;
    } state{&sink, platform::CsvLine(header), {}, {}, false};
    constexpr size_t kChunk = 64 * 1024;
    const bool ok = QueryPages(
        db,
        "p.manufacturer_part_number, p.manufacturer, p.generic_name, c.category_name, "
        "p.revision, p.part_description, p.lifecycle_status, p.unit_count, p.total_pin_count, "
        "p.body_length_um, p.body_width_um, p.body_height_um, p.package_code, p.datasheet_url, "
        "(select source_record_id from part_provenance v where v.part_id = p.part_id order by "
        "v.provenance_id limit 1)",
        "parts p left join part_categories c on c.category_id = p.category_id", "p.part_id",
        [&state](int64_t, int n, const char* const* values) {
            state.fields.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                state.fields[size_t(i)] = values[i] ? Trim(values[i]) : std::string();
            }
            state.buffer += platform::CsvLine(state.fields);
            if (state.buffer.size() >= kChunk) {
                if (!(*state.sink)(state.buffer, state.error)) {
                    state.sinkFailed = true;
                    return false;
                }
                state.buffer.clear();
            }
            return true;
        });
    if (state.sinkFailed) {
        error = state.error;
        return false;
    }
    if (!ok) {
        error = PartsDb_LastError(&db);
        return false;
    }
    if (!state.buffer.empty() && !sink(state.buffer, state.error)) {
        error = state.error;
        return false;
    }
    return true;
}

bool ExportParts(PartsDb& db, std::string& csv, std::string& error) {
    csv.clear();
    return ExportParts(
        db,
        [&csv](std::string_view data, std::string&) {
            csv += data;
            return true;
        },
        error);
}

std::string Printable(std::string_view text) {
    return platform::PrintableName(text);
}

bool IsPackagedHome(const std::string& home) {
    struct stat info {};
    return platform::Sys().lstat((home + "/" + kPackagedMarker).c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

std::string PackagedHomeAdvice(const std::string& home) {
    return Printable(home) +
           " is the parts database the package ships: an upgrade replaces it and removal "
           "deletes it, so imports never write there. Make a parts database of your own and "
           "import into it:\n"
           "    mkdir -p ~/parts && schemaforge ~/parts\n"
           "    kestrine-cli parts import /opt/kestrine/share/kestrine/kestrine-starter.csv "
           "--home ~/parts\n"
           "    kestrine-cli parts import CSV --home ~/parts\n"
           "then name it with --home ~/parts, or set KESTRINE_ISQL_HOME=~/parts for the editor.\n";
}

}  // namespace kes
