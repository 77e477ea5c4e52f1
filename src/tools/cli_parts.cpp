// kestrine-cli parts: filling, exporting and counting the parts database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "partsdb/isql_home.h"
#include "partsdb/parts_browser.h"
#include "partsdb/parts_import.h"
#include "partsdb/parts_search.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace {

using kes::Printable;

// Trailing slashes are dropped, then everything after the last slash is kept. "/a/b/" becomes
// "/a/b" and gives "b". A path with no slash gives itself, because npos + 1 wraps to 0. "/" is
// kept whole by the size check, so it gives an empty name.
std::string BaseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path.substr(path.rfind('/') + 1));
}

// Owns an open database for the life of a command. The destructor closes it only when open is set,
// so every early return after a successful open still closes it.
struct PartsHome {
    std::string dir;
    kes::PartsDb db{};
    bool open = false;
    ~PartsHome() {
        if (open) {
            kes::PartsDb_Close(&db);
        }
    }
};

// The home --home names, or the editor's; false after saying why.
bool FindHome(const char* named, PartsHome& home) {
    // An explicit --home is taken as given here; whether it holds a database is only checked when
    // OpenHome opens it.
    if (named != nullptr) {
        // The engine takes an empty name for no home at all; here it can only be a slip.
        if (*named == 0) {
            std::fputs("kestrine-cli: --home names no directory (the name is empty)\n", stderr);
            return false;
        }
        home.dir = named;
        return true;
    }
    // Without --home the editor's home is resolved into a fixed buffer of kes::kIsqlHomeBytes. If
    // that fails, the engine's reason is printed.
    char resolved[kes::kIsqlHomeBytes];
    if (!kes::ResolveIsqlHome(resolved, sizeof resolved)) {
        std::fprintf(stderr, "kestrine-cli: the parts database home cannot be found: %s\n",
                     kes::UnresolvedIsqlHomeReason());
        return false;
    }
    home.dir = resolved;
    return true;
}

// Opens the home's database; false after saying why.
bool OpenHome(PartsHome& home) {
    // The printable form of the directory is made before opening, for the schema message below.
    const std::string dir = Printable(home.dir);
    if (!kes::PartsDb_Open(&home.db, home.dir.c_str())) {
        // The engine's reason names the home itself.
        std::fprintf(stderr, "kestrine-cli: cannot open the parts database: %s\n",
                     Printable(kes::PartsDb_LastError(&home.db)).c_str());
        return false;
    }
    // open is set as soon as the database opens, before the schema check, so a home without the
    // parts schema is still closed by the destructor.
    home.open = true;
    if (!kes::HasPartsSchema(home.db)) {
        std::fprintf(stderr,
                     "kestrine-cli: %s holds no parts database; run \"schemaforge %s\" first\n",
                     dir.c_str(), dir.c_str());
        return false;
    }
    return true;
}

// Collects the library list's rows as name and count pairs; the middle column is ignored. Clear
// empties them, so a refill starts afresh.
struct CountRows : kes::PartLibraryListPort {
    void Clear() override { rows.clear(); }
    bool AddRow(std::u16string_view name, std::u16string_view, std::u16string_view count) override {
        rows.push_back(
            {std::string(name.begin(), name.end()), std::string(count.begin(), count.end())});
        return true;
    }
    std::vector<std::pair<std::string, std::string>> rows;
};

int PartsStats(PartsHome& home, bool json) {
    CountRows counts;
    // The table counts come first; if they cannot be read, the engine's last error is printed and
    // nothing goes to standard output.
    if (!kes::FillPartLibraryList(&home.db, counts)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", kes::PartsDb_LastError(&home.db));
        return 1;
    }
    std::vector<std::vector<std::string>> jobs;
    // Reads the five newest import jobs, newest first, with their source's name looked up by a
    // subquery. The query's result is not checked here, so a failure leaves the jobs list short or
    // empty while the table counts still print.
    kes::PartsDb_Query(
        &home.db,
        "select import_job_id, started_utc, status, accepted_count, rejected_count, "
        "duplicate_count, (select source_name from part_sources s where s.source_id = "
        "j.source_id) from import_jobs j order by import_job_id desc limit 5;",
        [](int n, const char* const*, const char* const* v, void* user) {
            // Each row is copied field by field; a NULL field becomes an empty string, so every
            // row has all seven entries that the printing below indexes.
            std::vector<std::string> row;
            for (int i = 0; i < n; ++i) {
                row.push_back(v[i] ? v[i] : "");
            }
            static_cast<std::vector<std::vector<std::string>>*>(user)->push_back(row);
            return 1;
        },
        &jobs);
    if (json) {
        // In JSON the counts, job ids and tallies are printed bare as numbers. Only the start
        // time, status and source name go through JsonString. An example of the output is
        // {"tables": {"parts": 12}, "imports": [{"job": 3, ...}]}.
        std::printf("{\"tables\": {");
        for (size_t i = 0; i < counts.rows.size(); ++i) {
            std::printf("%s\"%s\": %s", i ? ", " : "", counts.rows[i].first.c_str(),
                        counts.rows[i].second.c_str());
        }
        std::printf("}, \"imports\": [");
        for (size_t i = 0; i < jobs.size(); ++i) {
            const auto& j = jobs[i];
            std::printf(
                "%s{\"job\": %s, \"started\": %s, \"status\": %s, \"accepted\": %s, "
                "\"rejected\": %s, \"duplicates\": %s, \"source\": %s}",
                i ? ", " : "", j[0].c_str(), JsonString(j[1]).c_str(), JsonString(j[2]).c_str(),
                j[3].c_str(), j[4].c_str(), j[5].c_str(), JsonString(j[6]).c_str());
        }
        std::printf("]}\n");
    } else {
        for (const auto& [name, count] : counts.rows) {
            // The table name is padded to 18 columns so the counts line up.
            std::printf("%-18s %s\n", name.c_str(), count.c_str());
        }
        // Texts stored by older imports may hold anything; a terminal sees them escaped.
        for (const auto& j : jobs) {
            std::printf("import job %s %s %s: %s accepted, %s rejected, %s duplicates (%s)\n",
                        j[0].c_str(), Printable(j[1]).c_str(), Printable(j[2]).c_str(),
                        j[3].c_str(), j[4].c_str(), j[5].c_str(), Printable(j[6]).c_str());
        }
    }
    return 0;
}

int PartsExport(PartsHome& home, const char* file) {
    kes::platform::OutputFile out;
    std::string error;
    // The output file is refused if it would land on a database file of the home. It is written
    // through OutputFile and takes effect only when Commit succeeds.
    if (!out.Open(file, ProtectedFiles({}, home.dir.c_str()), error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }
    // ExportParts hands its text to the lambda piece by piece, so the export is never held whole.
    // A failed Write stops it with the reason in error.
    const bool written = kes::ExportParts(
        home.db, [&out](std::string_view data, std::string& why) { return out.Write(data, why); },
        error);
    // Commit runs only after a complete export; a failed export leaves it uncalled.
    if (!written || !out.Commit(error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return 1;
    }
    return Finish();
}

int PartsImport(PartsHome& home, const char* file, kes::ImportOptions& options) {
    const bool standardInput = std::string_view(file) == "-";
    const std::string shown = standardInput ? "standard input" : Printable(file);
    // An upgrade replaces the packaged home and removal deletes it: nothing is written there.
    if (!options.dryRun && kes::IsPackagedHome(home.dir)) {
        std::fprintf(stderr, "kestrine-cli: %s", kes::PackagedHomeAdvice(home.dir).c_str());
        return 1;
    }
    // "-" reads descriptor 0 as it is. Only a named file is opened here, and it is closed by this
    // function on every path that follows.
    int fd = STDIN_FILENO;
    if (!standardInput) {
        // O_NOCTTY keeps a terminal device given as the file from becoming the controlling
        // terminal. O_CLOEXEC keeps the descriptor out of any child process.
        fd = kes::platform::Sys().open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
        struct stat info {};
        // fstat is needed for the directory check. A failure of either call prints errno's text
        // and closes the descriptor if it was opened.
        if (fd < 0 || kes::platform::Sys().fstat(fd, &info) != 0) {
            std::fprintf(stderr, "kestrine-cli: cannot read %s: %s\n", shown.c_str(),
                         std::strerror(errno));
            if (fd >= 0) {
                ::close(fd);
            }
            return 1;
        }
        if (S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "kestrine-cli: cannot read %s: it is a directory\n",
                         shown.c_str());
            ::close(fd);
            return 1;
        }
        // The job records the file's base name as its revision; "/data/parts.csv" is recorded as
        // "parts.csv".
        options.sourceRevision = BaseName(file);
    } else {
        options.sourceRevision = "standard input";
    }
    // The file is opened and checked before the database, so an unreadable CSV is reported without
    // opening the home.
    if (!OpenHome(home)) {
        if (!standardInput) {
            ::close(fd);
        }
        return 1;
    }
    // Refusals and cuts are printed as they are found, so a long file needs no memory for them.
    options.onRefusal = [&shown](const kes::RecordOutcome& refusal) {
        std::fprintf(stderr, "%s: line %d: %s\n", shown.c_str(), refusal.line,
                     Printable(refusal.message).c_str());
    };
    // Cut values are reported the same way as refused records, each with its line number.
    options.onCut = options.onRefusal;
    // The descriptor is closed right after the import, whatever the report says, because nothing
    // below reads it.
    const kes::ImportReport report = kes::ImportPartsFromDescriptor(home.db, fd, options);
    if (!standardInput) {
        ::close(fd);
    }
    // Notes are printed whether or not the import ran.
    for (const std::string& note : report.notes) {
        std::fprintf(stderr, "kestrine-cli: %s\n", note.c_str());
    }
    if (!report.ran) {
        const std::string dir = Printable(home.dir);
        // A fault in the options is a wrong call and goes through UsageBecause. A database fault
        // names the home. Any other fault is blamed on the input, named as shown.
        switch (report.fault) {
            case kes::ImportFault::Options:
                return UsageBecause(report.error.c_str());
            case kes::ImportFault::Database:
                std::fprintf(stderr, "kestrine-cli: the parts database in %s: %s\n", dir.c_str(),
                             report.error.c_str());
                // The database reason is searched for either spelling of read-only. Only then is
                // the advice on making one's own home added.
                if (report.error.find("readonly") != std::string::npos ||
                    report.error.find("read-only") != std::string::npos) {
                    std::fprintf(stderr,
                                 "kestrine-cli: %s cannot be written here; make a home of your "
                                 "own (mkdir DIR && schemaforge DIR) and name it with --home DIR "
                                 "or KESTRINE_ISQL_HOME=DIR\n",
                                 dir.c_str());
                }
                break;
            default:
                std::fprintf(stderr, "kestrine-cli: %s: %s\n", shown.c_str(), report.error.c_str());
        }
        std::fputs("kestrine-cli: nothing was imported\n", stderr);
        return 1;
    }
    // The truncated count appears only when --truncate was given; with 3 cuts, the line ends ", 3
    // truncated".
    const std::string truncated =
        options.truncate ? ", " + std::to_string(report.truncated) + " truncated" : "";
    if (options.dryRun) {
        std::printf("dry run, nothing written: %d accepted, %d rejected, %d duplicates%s\n",
                    report.accepted, report.rejected, report.duplicates, truncated.c_str());
    } else {
        std::printf("import job %lld: %d accepted, %d rejected, %d duplicates%s\n",
                    static_cast<long long>(report.jobId), report.accepted, report.rejected,
                    report.duplicates, truncated.c_str());
    }
    return Finish();
}

// The Find Part rows printed as the search delivers them, a batch at a time, so that a search
// that finds every part needs no room for all of them. Nothing is printed before the first row
// or the end, so a search that fails prints nothing but its reason.
class PrintedRows final : public kes::PartsListPort {
  public:
    PrintedRows(std::string_view text, bool json) : text_(text), json_(json) {}
    void BeginRows() override { rows_.Clear(); }
    kes::PartsRows& Rows() override {
        // Rows hands out the batch to be filled. Once 4096 rows are waiting, they are printed and
        // cleared first, so at most one batch is ever held.
        if (rows_.Count() >= kBatchRows) {
            Flush();
        }
        return rows_;
    }
    // Always true, so the search keeps delivering rows until it ends on its own.
    bool TakesMoreRows() const override { return true; }
    void EndRows() override { Flush(); }
    void SetStatus(std::u16string_view text) override { status_ = text; }

    const std::u16string& status() const { return status_; }
    // The end of the output after a search that ran.
    void Finish() {
        Flush();
        Begin();
        if (json_) {
            std::printf("], \"count\": %ld}\n", printed_);
        } else {
            std::printf("%s\n", Utf8(status_).c_str());
        }
    }

  private:
    static constexpr int kBatchRows = 4096;

    static std::string Utf8(std::u16string_view text) { return kes::platform::Utf8Text(text); }

    // Prints the opening only once, on the first batch or at Finish. JSON gets the search text and
    // the array's start; text gets a tab-separated header row of the column headers.
    void Begin() {
        if (begun_) {
            return;
        }
        begun_ = true;
        if (json_) {
            std::printf("{\"text\": %s, \"parts\": [", JsonString(text_).c_str());
            return;
        }
        for (size_t i = 0; i < kes::kPartsColumns.size(); ++i) {
            std::printf("%s%s", i ? "\t" : "", Utf8(kes::kPartsColumns[i].header).c_str());
        }
        std::printf("\n");
    }

    void Flush() {
        if (rows_.Count() == 0) {
            return;
        }
        Begin();
        // printed_ counts every row across all batches. In JSON it decides the comma: only the
        // very first row overall has none.
        for (int row = 0; row < rows_.Count(); ++row, ++printed_) {
            if (json_) {
                std::printf("%s{", printed_ ? ", " : "");
                for (int i = 0; i < kes::kPartsColumnCount; ++i) {
                    // Each field is keyed by the column's name from kFields and given as a JSON
                    // string, numbers included.
                    std::printf("%s\"%s\": %s", i ? ", " : "", kFields[i],
                                JsonString(Utf8(rows_.Field(row, i))).c_str());
                }
                std::printf("}");
            } else {
                // Control characters (a tab among them) are escaped, so a line is one part and
                // a tab separates its columns.
                for (int i = 0; i < kes::kPartsColumnCount; ++i) {
                    std::printf("%s%s", i ? "\t" : "",
                                Printable(Utf8(rows_.Field(row, i))).c_str());
                }
                std::printf("\n");
            }
        }
        rows_.Clear();
    }

    // The parts table's names of the columns, in the list's order.
    static constexpr const char* kFields[kes::kPartsColumnCount] = {"manufacturer_part_number",
                                                                    "manufacturer",
                                                                    "generic_name",
                                                                    "category_id",
                                                                    "package_code",
                                                                    "total_pin_count",
                                                                    "lifecycle_status",
                                                                    "review_status"};

    std::string text_;
    bool json_;
    kes::PartsRows rows_;
    std::u16string status_;
    long printed_ = 0;
    bool begun_ = false;
};

// The text is checked before the home is opened, so a bad search text is a wrong call whatever
// state the home is in.
int PartsFind(PartsHome& home, std::string_view text, bool json) {
    std::u16string wide;
    std::string where;
    if (!kes::platform::Utf8ToUtf16(text, wide)) {
        return UsageBecause("the search text is not valid UTF-8");
    }
    // The search box holds no more; a longer text would be cut without a word.
    if (wide.size() > kes::kSearchTextUnits || wide.find(u'\0') != std::u16string::npos ||
        !kes::BuildFindWhereClause(wide, where)) {
        return UsageBecause("the search text is too long or invalid");
    }
    if (!OpenHome(home)) {
        return 1;
    }
    PrintedRows rows(text, json);
    kes::SearchParts(&home.db, rows, wide);
    // A failed search is known only by its status text. With a status of "Database error: no such
    // table", "no such table" is printed, and neither header nor rows are, because no batch was
    // flushed.
    constexpr std::u16string_view kFailed = u"Database error: ";
    if (rows.status().starts_with(kFailed)) {
        std::string reason;
        kes::platform::Utf16ToUtf8(std::u16string_view(rows.status()).substr(kFailed.size()),
                                   reason);
        std::fprintf(stderr, "kestrine-cli: the search failed: %s\n", Printable(reason).c_str());
        return 1;
    }
    rows.Finish();
    return ::Finish();
}

int PartsOptimize(PartsHome& home) {
    // Building the index writes to the home, so a packaged home is refused before it is opened.
    if (kes::IsPackagedHome(home.dir)) {
        std::fprintf(stderr, "kestrine-cli: %s", kes::PackagedHomeAdvice(home.dir).c_str());
        return 1;
    }
    if (!OpenHome(home)) {
        return 1;
    }
    const kes::SearchIndexOutcome outcome = kes::OptimizeSearchIndex(home.db);
    // Made and Refused return at once; only Failed falls through to the message that names the
    // home.
    switch (outcome.result) {
        case kes::SearchIndexOutcome::Made:
            std::printf("search index ready\n");
            return ::Finish();
        case kes::SearchIndexOutcome::Refused:
            std::fprintf(stderr, "kestrine-cli: %s\n", Printable(outcome.message).c_str());
            return 1;
        case kes::SearchIndexOutcome::Failed:
            break;
    }
    std::fprintf(stderr, "kestrine-cli: the search index of %s could not be made: %s\n",
                 Printable(home.dir).c_str(), Printable(outcome.message).c_str());
    return 1;
}

int Parts(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string_view what = argv[2];
    // import and export take a CSV path, find takes a text, and stats and optimize take only
    // options.
    const bool takesFile = what == "import" || what == "export";
    const bool find = what == "find";
    if (!takesFile && !find && what != "stats" && what != "optimize") {
        return UsageBecause("parts takes import, export, stats, find or optimize");
    }
    const char* file = nullptr;
    const char* text = nullptr;
    bool optionsEnded = false;  // after "--" every argument is the search text
    const char* homeDir = nullptr;
    kes::ImportOptions options;
    options.source.clear();  // the file's name, unless --source names the source
    bool json = false;
    // Options and the CSV in any order; "-" is a file (standard input or output).
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // For find, any argument that does not start with "-" is the search text, as is "-" itself
        // and everything after "--". The empty string counts too, since it does not start with
        // "-", so "" lists every part.
        if (find && (optionsEnded || !arg.starts_with("-") || arg == "-")) {
            if (text != nullptr) {
                return UsageBecause("give one search text (quote a text with blanks)");
            }
            text = argv[i];
        } else if (find && arg == "--") {
            optionsEnded = true;
        } else if (arg == "--home" && hasValue) {
            homeDir = argv[++i];
        } else if (arg == "--source" && hasValue && what == "import") {
            options.source = argv[++i];
        } else if (arg == "--license" && hasValue && what == "import") {
            options.license = argv[++i];
        } else if (arg == "--dry-run" && what == "import") {
            options.dryRun = true;
        } else if (arg == "--truncate" && what == "import") {
            options.truncate = true;
        } else if (arg == "--json" && (what == "stats" || find)) {
            json = true;
        } else if (takesFile && file == nullptr && (arg == "-" || !arg.starts_with("-"))) {
            file = argv[i];
        } else if (takesFile && file != nullptr && !arg.starts_with("-")) {
            return UsageBecause("give one CSV file");
        } else if (arg == "--home" || arg == "--source" || arg == "--license") {
            return UsageBecause((std::string(arg) + " needs a value").c_str());
        } else {
            return UsageBecause(("unknown option: " + Printable(arg)).c_str());
        }
    }
    if (takesFile && file == nullptr) {
        return UsageBecause("give the CSV file");
    }
    if (find && text == nullptr) {
        return UsageBecause("give the search text (\"\" lists every part)");
    }
    PartsHome home;
    if (!FindHome(homeDir, home)) {
        return 1;
    }
    // What the commands print never lands in a database file of the home (nor the editor's),
    // nor in the CSV an import reads; export checks its own output, standard output included.
    if (what != "export" &&
        !StandardOutputAllowed(ProtectedFiles(
            file != nullptr ? std::vector<std::string>{file} : std::vector<std::string>{},
            home.dir.c_str()))) {
        return 1;
    }
    // import, find and optimize open the home themselves, after their own checks; only stats and
    // export are opened here.
    if (what == "import") {
        return PartsImport(home, file, options);
    }
    if (find) {
        return PartsFind(home, text, json);
    }
    if (what == "optimize") {
        return PartsOptimize(home);
    }
    if (!OpenHome(home)) {
        return 1;
    }
    // Any nonzero result from PartsStats becomes 1; otherwise the command ends through Finish.
    return what == "stats" ? (PartsStats(home, json) != 0 ? 1 : Finish()) : PartsExport(home, file);
}

}  // namespace

const Subcommand kPartsCommand = {
    {"parts"},
    {{.synopsis = "parts import CSV [--home DIR] [--source NAME] [--license ID] [--dry-run]\n"
                  "[--truncate]",
      .description = "add the parts of a CSV file (a header row names the\n"
                     "columns; \"-\" reads standard input) to the parts\n"
                     "database, as one job with its source; rejected records\n"
                     "are named by line and rule; --source names where the\n"
                     "parts come from (default: the CSV's file name),\n"
                     "--license the licence they come under (e.g. CC0-1.0);\n"
                     "--dry-run checks and reports without writing;\n"
                     "--truncate cuts values longer than their column (each\n"
                     "cut reported) instead of rejecting the record"},
     {.synopsis = "parts export CSV [--home DIR]",
      .description = "write every part in the import's column layout"},
     {.synopsis = "parts stats [--home DIR] [--json]",
      .description = "the row count of each table and the last imports",
      .sameUsageLine = true},
     {.synopsis = "parts find TEXT [--home DIR] [--json]",
      .description = "the parts Find Part lists for TEXT (number,\n"
                     "manufacturer, name or package contains it; % and _\n"
                     "are wildcards; \"\" lists every part), a tab between\n"
                     "columns, then their count; --json as one JSON\n"
                     "document; \"--\" before a TEXT that starts with \"-\""},
     {.synopsis = "parts optimize [--home DIR]",
      .description = "make or rebuild the search index that lets find and\n"
                     "Find Part answer without reading every part\n"
                     "The home is the editor's (see homeprobe) unless --home\n"
                     "names one."}},
    "0 the command ran (an import also when it rejected records); 1 an\n"
    "unusable file, home or database; 2 a wrong call",
    Parts,
};
