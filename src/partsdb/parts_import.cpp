#include "partsdb/parts_import.h"

#include <csv.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>

#include "platform/platform.h"

namespace kes {
namespace {

// ---- reading CSV --------------------------------------------------------------------------------

struct CsvRecord {
    int line;
    std::vector<std::string> fields;
};

// RFC 4180 through libcsv, fed a line at a time so that each record knows the line it starts on.
class CsvReader {
  public:
    explicit CsvReader(std::function<bool(CsvRecord&)> onRecord) : onRecord_(std::move(onRecord)) {
        csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL);
        // The field buffer grows by this much at a time: in small steps a long field would be
        // copied over and over (quadratic in its length).
        csv_set_blk_size(&parser_, 1 << 20);
    }
    ~CsvReader() { csv_free(&parser_); }

    // False on malformed CSV or when onRecord asked to stop; error says why.
    bool Read(std::string_view text, std::string& error) {
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.remove_prefix(3);  // the byte-order mark
        }
        size_t at = 0;
        while (at < text.size() && !stopped_) {
            const size_t end = text.find('\n', at);
            const size_t next = end == std::string_view::npos ? text.size() : end + 1;
            ++line_;
            if (parser_.pstate == 0 && current_.fields.empty()) {
                current_.line = line_;  // no record begun yet: the next one starts here
            }
            if (csv_parse(&parser_, text.data() + at, next - at, OnField, OnRow, this) !=
                next - at) {
                error = "line " + std::to_string(line_) + ": " + csv_strerror(csv_error(&parser_));
                return false;
            }
            at = next;
        }
        if (!stopped_ && csv_fini(&parser_, OnField, OnRow, this) != 0) {
            error = "line " + std::to_string(line_) + ": " + csv_strerror(csv_error(&parser_));
            return false;
        }
        return !stopped_;
    }

  private:
    static void OnField(void* data, size_t size, void* self) {
        auto& r = *static_cast<CsvReader*>(self);
        r.current_.fields.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
    }
    static void OnRow(int, void* self) {
        auto& r = *static_cast<CsvReader*>(self);
        if (!r.stopped_ && !r.onRecord_(r.current_)) {
            r.stopped_ = true;
        }
        r.current_.fields.clear();
        r.current_.line = r.line_ + 1;
    }

    csv_parser parser_;
    std::function<bool(CsvRecord&)> onRecord_;
    CsvRecord current_{1, {}};
    int line_ = 0;
    bool stopped_ = false;
};

// ---- the rules of a record
// ------------------------------------------------------------------------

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
constexpr size_t kMpn = 0, kManufacturer = 1, kCategory = 3, kLifecycle = 6, kSourceRecord = 14;

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::string LowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return s;
}

// Checks one value; gives the broken rule, or an empty text.
std::string Check(const ColumnRule& rule, std::string& value) {
    const std::string name(rule.name);
    if (value.find('\0') != std::string::npos) {
        return name + " holds a NUL character";
    }
    std::u16string wide;
    if (!platform::Utf8ToUtf16(value, wide)) {
        return name + " is not valid UTF-8";
    }
    for (char16_t u : wide) {
        if (u < 0x20) {
            return name + " holds a control character";
        }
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
            value = LowerAscii(value);
            if (value.empty()) {
                value = "unknown";
            }
            if (value != "active" && value != "nrnd" && value != "eol" && value != "obsolete" &&
                value != "unknown") {
                return name + " is not one of active, nrnd, eol, obsolete, unknown";
            }
            return {};
        case Kind::Text: {
            size_t characters = 0;  // code points: surrogate pairs count once
            for (char16_t u : wide) {
                characters += (u & 0xFC00) != 0xDC00;
            }
            if (characters > rule.limit) {
                return name + " is longer than " + std::to_string(rule.limit) + " characters";
            }
            return {};
        }
    }
    return {};
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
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

// A text as it may stand in a message: bytes that are no printable ASCII shown as \xNN.
std::string Printable(std::string_view text) {
    std::string out;
    char hex[5];
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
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

class Importer {
  public:
    Importer(PartsDb& db, const ImportOptions& options, ImportReport& report)
        : db_(db), options_(options), report_(report) {}

    bool Run(std::string_view csv) {
        CsvReader reader([this](CsvRecord& record) { return OnRecord(record); });
        std::string csvError;
        const bool read = reader.Read(csv, csvError);
        if (!header_ && read) {
            return Fail("the file has no header row");
        }
        if (!read) {
            if (report_.error.empty()) {
                Fail(csvError.empty() ? "the import stopped" : "malformed CSV at " + csvError);
            }
            return false;
        }
        return Finish();
    }

  private:
    bool Fail(std::string error) {
        if (report_.error.empty()) {
            report_.error = std::move(error);
        }
        if (begun_) {
            PartsDb_Execute(&db_, "rollback;");
            begun_ = false;
        }
        return false;
    }

    bool Exec(const std::string& sql) {
        return PartsDb_Execute(&db_, sql.c_str()) || Fail(PartsDb_LastError(&db_));
    }

    bool Header(const CsvRecord& record) {
        header_ = true;
        columnOf_.assign(Rules().size(), -1);
        for (size_t i = 0; i < record.fields.size(); ++i) {
            const std::string name = LowerAscii(Trim(record.fields[i]));
            size_t rule = 0;
            while (rule < Rules().size() && Rules()[rule].name != name) {
                ++rule;
            }
            if (rule == Rules().size()) {
                return Fail("unknown column \"" + Printable(CutUtf8(name, 64)) +
                            "\" in the header");
            }
            if (columnOf_[rule] >= 0) {
                return Fail("column \"" + name + "\" appears twice in the header");
            }
            columnOf_[rule] = int(i);
        }
        for (size_t required : {kMpn, kManufacturer}) {
            if (columnOf_[required] < 0) {
                return Fail("the header lacks the column \"" + std::string(Rules()[required].name) +
                            "\"");
            }
        }
        return Begin();
    }

    int64_t Sequence(const char* name, bool& ok) {
        const auto value = QueryValue(
            db_, "select next_id from id_sequences where sequence_name = " + Quote(name) + ";", ok);
        return ok && value ? std::strtoll(value->c_str(), nullptr, 10) : 0;
    }

    bool Begin() {
        if (!Exec("begin;")) {
            return false;
        }
        begun_ = true;
        bool ok = true;
        for (const char* name :
             {"category", "part", "source", "provenance", "import_job", "staging"}) {
            next_[name] = Sequence(name, ok);
            if (!ok || next_[name] <= 0) {
                return Fail("the id sequence \"" + std::string(name) + "\" cannot be read");
            }
        }
        // The source, made on first use.
        const auto source = QueryValue(db_,
                                       "select source_id from part_sources where source_name = " +
                                           Quote(options_.source) + ";",
                                       ok);
        if (!ok) {
            return Fail(PartsDb_LastError(&db_));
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
        if (!Exec("insert into import_jobs values(" + Quote(std::to_string(jobId_)) + "," +
                  Quote(std::to_string(sourceId_)) + "," + Quote(started_) + ",null," +
                  QuoteOrNull(CutUtf8(options_.sourceRevision, 128)) + ",'running',0,0,0);")) {
            return false;
        }
        // The parts there already, by manufacturer and number; whole keys are kept small as
        // 64-bit hashes.
        const int loaded = PartsDb_Query(
            &db_, "select manufacturer, manufacturer_part_number from parts;",
            [](int n, const char* const*, const char* const* v, void* user) {
                if (n >= 2) {
                    static_cast<Importer*>(user)->known_.insert(
                        Key(v[0] ? v[0] : "", v[1] ? v[1] : ""));
                }
                return 1;
            },
            this);
        if (!loaded) {
            return Fail(PartsDb_LastError(&db_));
        }
        // Categories by name.
        return PartsDb_Query(
                   &db_, "select category_name, category_id from part_categories;",
                   [](int n, const char* const*, const char* const* v, void* user) {
                       if (n >= 2 && v[0] && v[1]) {
                           static_cast<Importer*>(user)->categories_[Trim(v[0])] =
                               std::strtoll(v[1], nullptr, 10);
                       }
                       return 1;
                   },
                   this) ||
               Fail(PartsDb_LastError(&db_));
    }

    static uint64_t Key(std::string_view manufacturer, std::string_view number) {
        return std::hash<std::string>{}(LowerAscii(Trim(manufacturer)) + '\x1f' +
                                        LowerAscii(Trim(number)));
    }

    bool OnRecord(CsvRecord& record) {
        if (!header_) {
            return Header(record);
        }
        std::vector<std::string> values(Rules().size());
        std::string problem;
        if (record.fields.size() != size_t(std::count_if(columnOf_.begin(), columnOf_.end(),
                                                         [](int c) { return c >= 0; }))) {
            problem = "the record has " + std::to_string(record.fields.size()) +
                      " fields where the header has " +
                      std::to_string(std::count_if(columnOf_.begin(), columnOf_.end(),
                                                   [](int c) { return c >= 0; }));
        }
        for (size_t r = 0; r < Rules().size() && problem.empty(); ++r) {
            if (columnOf_[r] >= 0) {
                values[r] = Trim(record.fields[size_t(columnOf_[r])]);
            }
            problem = Check(Rules()[r], values[r]);
        }
        if (problem.empty()) {
            for (size_t required : {kMpn, kManufacturer}) {
                if (values[required].empty() && problem.empty()) {
                    problem = std::string(Rules()[required].name) + " is missing";
                }
            }
        }
        std::string normalized;
        for (size_t r = 0; r < values.size(); ++r) {
            normalized += (r ? "|" : "") + values[r];
        }
        const std::string hash = Sha256Hex(normalized);
        std::string status = "accepted";
        if (!problem.empty()) {
            status = "rejected";
            ++report_.rejected;
            report_.refusals.push_back({record.line, problem});
        } else if (!known_.insert(Key(values[kManufacturer], values[kMpn])).second) {
            status = "duplicate";
            problem = "a part with this manufacturer and number exists already";
            ++report_.duplicates;
        } else {
            ++report_.accepted;
        }
        // Rejected texts may not fit their columns or be no text at all: staged cut and checked.
        auto staged = [&](size_t r, size_t bytes) {
            std::string v = CutUtf8(values[r], bytes);
            std::u16string unused;
            return platform::Utf8ToUtf16(v, unused) && v.find('\0') == v.npos ? v : std::string();
        };
        const int64_t stagingId = next_["staging"]++;
        if (!Add(staging_,
                 "(" + Quote(std::to_string(stagingId)) + "," + Quote(std::to_string(jobId_)) +
                     "," + QuoteOrNull(staged(kSourceRecord, 255)) + "," +
                     QuoteOrNull(staged(kMpn, 128)) + "," +
                     QuoteOrNull(staged(kManufacturer, 128)) + "," +
                     QuoteOrNull(staged(kCategory, 64)) + "," +
                     QuoteOrNull(problem.empty() || status == "duplicate" ? CutUtf8(normalized, 255)
                                                                          : std::string()) +
                     "," + Quote(hash) + "," + Quote(status) + "," +
                     QuoteOrNull(CutUtf8("line " + std::to_string(record.line) +
                                             (problem.empty() ? "" : ": " + problem),
                                         255)) +
                     ")")) {
            return false;
        }
        return status != "accepted" || InsertPart(values, hash);
    }

    bool InsertPart(const std::vector<std::string>& v, const std::string& hash) {
        std::string category = "null";
        if (!v[kCategory].empty()) {
            auto it = categories_.find(v[kCategory]);
            if (it == categories_.end()) {
                const int64_t id = next_["category"]++;
                if (!Exec("insert into part_categories values(" + Quote(std::to_string(id)) + "," +
                          Quote(v[kCategory]) + ",null,50);")) {
                    return false;
                }
                it = categories_.emplace(v[kCategory], id).first;
            }
            category = Quote(std::to_string(it->second));
        }
        const int64_t partId = next_["part"]++;
        std::string sql = "(" + Quote(std::to_string(partId));
        sql += "," + Quote(v[0]) + "," + Quote(v[1]) + "," + QuoteOrNull(v[2]) + "," + category;
        for (size_t r : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
            sql += ',';
            sql += QuoteOrNull(v[r]);
        }
        sql += ",'unreviewed')";
        if (!Add(parts_, sql)) {
            return false;
        }
        const int64_t provenanceId = next_["provenance"]++;
        return Add(provenance_, "(" + Quote(std::to_string(provenanceId)) + "," +
                                    Quote(std::to_string(partId)) + "," +
                                    Quote(std::to_string(sourceId_)) + ",'record'," +
                                    QuoteOrNull(v[kSourceRecord]) + ",null," +
                                    QuoteOrNull(CutUtf8(options_.sourceRevision, 128)) + "," +
                                    Quote(started_) + "," + Quote(hash) + ",'unreviewed')");
    }

    // Rows go to their table a few hundred at a time: one statement for many rows saves the
    // engine reading a statement per row.
    struct Batch {
        const char* table;
        std::string values;
        int rows = 0;
    };
    static constexpr int kBatchRows = 256;

    bool Add(Batch& batch, const std::string& row) {
        batch.values += (batch.rows++ ? "," : "") + row;
        return batch.rows < kBatchRows || Flush(batch);
    }

    bool Flush(Batch& batch) {
        if (batch.rows == 0) {
            return true;
        }
        const std::string sql =
            "insert into " + std::string(batch.table) + " values" + batch.values + ";";
        batch.values.clear();
        batch.rows = 0;
        return Exec(sql);
    }

    bool Finish() {
        if (!Flush(parts_) || !Flush(staging_) || !Flush(provenance_)) {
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
        if (!Exec(options_.dryRun ? "rollback;" : "commit;")) {
            return false;
        }
        begun_ = false;
        return true;
    }

    PartsDb& db_;
    const ImportOptions& options_;
    ImportReport& report_;
    const std::string started_ = UtcNow();
    bool header_ = false, begun_ = false;
    std::vector<int> columnOf_;  // by rule: the file's column, or -1
    std::map<std::string, int64_t> next_;
    std::map<std::string, int64_t> categories_;
    std::unordered_set<uint64_t> known_;
    int64_t sourceId_ = 0, jobId_ = 0;
    Batch parts_{"parts", {}, 0}, staging_{"import_staging", {}, 0};
    Batch provenance_{"part_provenance", {}, 0};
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

ImportReport ImportParts(PartsDb& db, std::string_view csv, const ImportOptions& options) {
    ImportReport report;
    if (!HasPartsSchema(db)) {
        report.error = "the home holds no parts database (run schemaforge on it first)";
        return report;
    }
    Importer importer(db, options, report);
    report.ran = importer.Run(csv);
    if (!report.ran) {
        report.accepted = report.rejected = report.duplicates = 0;
    }
    return report;
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (i > 0) {
            line += ',';
        }
        if (f.find_first_of(",\"\r\n") == std::string::npos &&
            (f.empty() || (f.front() != ' ' && f.back() != ' '))) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            line += c;
            if (c == '"') {
                line += '"';
            }
        }
        line += '"';
    }
    return line + "\r\n";
}

bool ExportParts(PartsDb& db, std::string& csv, std::string& error) {
    std::vector<std::string> header(ImportColumns().begin(), ImportColumns().end());
    csv = CsvLine(header);
    const int ok = PartsDb_Query(
        &db,
        "select p.manufacturer_part_number, p.manufacturer, p.generic_name, c.category_name, "
        "p.revision, p.part_description, p.lifecycle_status, p.unit_count, p.total_pin_count, "
        "p.body_length_um, p.body_width_um, p.body_height_um, p.package_code, p.datasheet_url, "
        "(select source_record_id from part_provenance v where v.part_id = p.part_id order by "
        "v.provenance_id limit 1) from parts p left join part_categories c on c.category_id = "
        "p.category_id order by p.part_id;",
        [](int n, const char* const*, const char* const* values, void* user) {
            std::vector<std::string> fields;
            for (int i = 0; i < n; ++i) {
                fields.push_back(values[i] ? Trim(values[i]) : std::string());
            }
            *static_cast<std::string*>(user) += CsvLine(fields);
            return 1;
        },
        &csv);
    if (!ok) {
        error = PartsDb_LastError(&db);
    }
    return ok != 0;
}

}  // namespace kes
