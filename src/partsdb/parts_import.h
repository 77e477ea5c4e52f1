// Filling the parts database from CSV files with provenance: one import is one job with its
// source, a staging row per record, and for each accepted record a part and its provenance, all
// in one transaction. Also the export of every part in the same column layout, and the counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "partsdb/partsdb.h"

namespace kes {

// The columns an import file may have, in the order an export writes them.
const std::vector<std::string_view>& ImportColumns();

struct ImportOptions {
    std::string source = "local CSV";
    std::string license = "unspecified";
    std::string sourceRevision;  // e.g. the file name
    bool dryRun = false;
};

// A rejected record: where it starts in the file and the rule it broke.
struct RecordOutcome {
    int line;
    std::string message;
};

struct ImportReport {
    bool ran = false;  // false: the file, home or database is unusable (error says why)
    std::string error;
    int64_t jobId = 0;
    int accepted = 0, rejected = 0, duplicates = 0;
    std::vector<RecordOutcome> refusals;  // rejected records, in file order
};

// Imports csv (the whole file's bytes) into db, which must hold the schema.
ImportReport ImportParts(PartsDb& db, std::string_view csv, const ImportOptions& options);

// Every part as CSV in ImportColumns' layout, ordered by part id. False with error on failure.
bool ExportParts(PartsDb& db, std::string& csv, std::string& error);

// True when db holds the parts schema.
bool HasPartsSchema(PartsDb& db);

// A line of CSV with RFC 4180 quoting where a field needs it.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace kes
