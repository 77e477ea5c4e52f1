// The parts import on any CSV file. Each input is read by a dry run, which only reads, so one home
// made once serves every input; the same input is then really imported into a second home in the
// same state, which must do exactly what the dry run reported and store no value with spaces
// around it. Every part the import accepted must come back through the export as a file whose dry
// run finds each record a duplicate and refuses none, so the export's quoting and formula guard
// and the import's parser agree. The second home is put back to its first state after each input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "partsdb/parts_import.h"
#include "partsdb/parts_schema.h"

namespace {

// Both homes hold these parts before each input, so that records can meet parts and categories
// stored already (case folded, with spaces around).
constexpr const char* kSeed =
    "manufacturer_part_number,manufacturer,category,lifecycle_status\n"
    "LM358,Texas Instruments,Amplifiers,active\n"
    "BC547,onsemi, Transistors ,nrnd\n"
    "R-10K,Ärger GmbH,Widerstände,\n";

// The tables an import writes, with their id columns.
constexpr const char* kWritten[][2] = {
    {"part_categories", "category_id"}, {"parts", "part_id"},
    {"part_sources", "source_id"},      {"part_provenance", "provenance_id"},
    {"import_jobs", "import_job_id"},   {"import_staging", "staging_id"},
    {"part_keys", "part_id"},
};

struct Home {
    std::string dir;
    kes::PartsDb db{};

    Home() {
        // In memory where there is a file system there: every input commits an import.
        std::error_code error;
        const char* base = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/kestrine-import-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir = pattern;
        // As schemaforge makes a parts database.
        if (!kes::PartsDb_Create(&db, dir.c_str()) || !kes::PartsDb_SetExtendedTableMode(&db, 1))
            std::abort();
        Run(kes::TableStatements());
        if (!kes::PartsDb_SetExtendedTableMode(&db, 0))
            std::abort();
        Run(kes::IndexStatements());
        Run(kes::InitialRowStatements());
        kes::ImportOptions options;
        options.source = "fuzz";
        const kes::ImportReport seeded = kes::ImportParts(db, std::string_view(kSeed), options);
        if (!seeded.ran || seeded.accepted != 3)
            std::abort();
        // What the written tables hold now, to go back to.
        for (const auto& table : kWritten)
            Exec(std::string("create table seed_") + table[0] + " as select * from " + table[0] +
                 ";");
        Exec("create table seed_id_sequences as select * from id_sequences;");
    }

    ~Home() {
        kes::PartsDb_Close(&db);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    void Exec(const std::string& sql) {
        if (!kes::PartsDb_Execute(&db, sql.c_str()))
            std::abort();
    }
    void Run(const std::vector<std::string>& statements) {
        for (const std::string& sql : statements)
            Exec(sql);
    }

    void Restore() {
        Exec("begin;");
        for (const auto& table : kWritten) {
            Exec(std::string("delete from ") + table[0] + ";");
            Exec(std::string("insert into ") + table[0] + " select * from seed_" + table[0] + ";");
        }
        Exec("delete from id_sequences;");
        Exec("insert into id_sequences select * from seed_id_sequences;");
        Exec("commit;");
    }
};

kes::ImportReport Import(kes::PartsDb& db, std::string_view csv, bool dryRun, bool truncate) {
    kes::ImportOptions options;
    options.source = "fuzz";
    options.sourceRevision = "fuzz.csv";
    options.dryRun = dryRun;
    options.truncate = truncate;
    return kes::ImportParts(db, csv, options);
}

bool SameOutcomes(const std::vector<kes::RecordOutcome>& a,
                  const std::vector<kes::RecordOutcome>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].line != b[i].line || a[i].message != b[i].message)
            return false;
    }
    return true;
}

// What the dry run said and what the import did, apart from the job the import made.
bool SameReport(const kes::ImportReport& dry, const kes::ImportReport& real) {
    return dry.ran == real.ran && dry.fault == real.fault && dry.error == real.error &&
           dry.accepted == real.accepted && dry.rejected == real.rejected &&
           dry.duplicates == real.duplicates && dry.truncated == real.truncated &&
           SameOutcomes(dry.refusals, real.refusals) && SameOutcomes(dry.cuts, real.cuts) &&
           dry.notes == real.notes;
}

// Stops the run with what went wrong, for the crash report.
void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "parts_import_fuzz: %s\n", what);
        std::abort();
    }
}

// A report must explain itself: a run that did not run says why, one that ran has no fault, and
// the counts agree with the records it lists.
void CheckReport(const kes::ImportReport& r) {
    Require(r.ran == (r.fault == kes::ImportFault::None), "ran and fault disagree");
    Require(r.ran == r.error.empty(), "ran and error disagree");
    if (r.ran) {
        Require(r.rejected == int(r.refusals.size()), "rejected is not the refusals' count");
        Require(int(r.cuts.size()) <= r.accepted, "more records cut than accepted");
        Require(int(r.cuts.size()) <= r.truncated, "fewer values cut than records cut");
    } else {
        Require(!r.accepted && !r.rejected && !r.duplicates && !r.truncated,
                "a run that did not run has counts");
    }
}

// The one number a query gives, or -1.
int Count(kes::PartsDb& db, const std::string& sql) {
    int count = -1;
    kes::PartsDb_Query(
        &db, sql.c_str(),
        [](int n, const char* const*, const char* const* v, void* user) {
            if (n == 1 && v[0])
                *static_cast<int*>(user) = std::atoi(v[0]);
            return 1;
        },
        &count);
    return count;
}

// Stored texts with a space before or after them: the spaces around a value are not part of it.
int CountPadded(kes::PartsDb& db) {
    const char* columns[][2] = {
        {"parts", "manufacturer_part_number"},
        {"parts", "manufacturer"},
        {"parts", "generic_name"},
        {"parts", "revision"},
        {"parts", "part_description"},
        {"parts", "lifecycle_status"},
        {"parts", "package_code"},
        {"parts", "datasheet_url"},
        {"part_categories", "category_name"},
        {"part_provenance", "source_record_id"},
    };
    int padded = 0;
    for (const auto& [table, column] : columns) {
        const std::string c = column;
        padded += Count(db, "select count(*) from " + std::string(table) + " where " + c +
                                " like ' %' or " + c + " like '% ';");
    }
    return padded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Home reader;  // only ever read
    static Home writer;  // imported into, then restored
    static const int seededParts = Count(reader.db, "select count(*) from parts;");
    const std::string_view csv(reinterpret_cast<const char*>(data), size);

    const kes::ImportReport strict = Import(reader.db, csv, true, false);
    CheckReport(strict);
    Require(strict.jobId == 0, "a dry run made a job");
    const kes::ImportReport dry = Import(reader.db, csv, true, true);
    CheckReport(dry);
    // Cutting only turns refusals for length into acceptances; it never changes whether the file
    // can be read.
    Require(dry.ran == strict.ran && dry.error == strict.error,
            "cutting changed whether the file can be read");
    Require(dry.accepted + dry.rejected + dry.duplicates ==
                strict.accepted + strict.rejected + strict.duplicates,
            "cutting changed the number of records");
    Require(dry.rejected <= strict.rejected, "cutting refused more records");
    if (!dry.ran)
        return 0;

    const kes::ImportReport real = Import(writer.db, csv, false, true);
    Require(SameReport(dry, real), "the import did not do what its dry run reported");
    Require(real.jobId > 0, "the import made no job");
    const int parts = Count(writer.db, "select count(*) from parts;");
    Require(parts == seededParts + real.accepted, "the parts stored are not those accepted");
    Require(CountPadded(writer.db) == 0, "a value was stored with spaces around it");

    std::string exported, error;
    Require(kes::ExportParts(writer.db, exported, error), "the export failed");
    const kes::ImportReport again = Import(writer.db, exported, true, false);
    Require(again.ran && again.accepted == 0 && again.rejected == 0 && again.duplicates == parts &&
                again.truncated == 0,
            "the export does not read back as the parts stored");

    writer.Restore();
    return 0;
}
