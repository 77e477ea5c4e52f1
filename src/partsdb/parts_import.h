// Filling the parts database from CSV files with provenance: one import is one job with its
// source, a staging row per record, and for each accepted record a part and its provenance, all
// in one transaction. Also the export of every part in the same column layout, and the counts.
//
// Both directions stream: the import reads its file a block at a time and keeps no more of a
// field than the longest column can hold; the export hands rows to a sink a page at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "partsdb/partsdb.h"
#include "platform/csv_text.h"  // the export writes its lines with CsvLine

namespace kes {

// The columns an import file may have, in the order an export writes them.
const std::vector<std::string_view>& ImportColumns();

// A rejected record, or a value cut to its column: where the record starts in the file and what
// happened.
struct RecordOutcome {
    int line;
    std::string message;
};

struct ImportOptions {
    std::string source = "local CSV";     // part_sources.source_name, 128 characters at most
    std::string license = "unspecified";  // part_sources.license_id, 64 characters at most
    std::string sourceRevision;           // e.g. the file name; cut to 128 characters
    bool dryRun = false;                  // read only: report what an import would do
    bool truncate = false;                // cut over-long texts instead of refusing them
    // When set, refusals and cuts are handed over as they are found instead of being collected
    // in the report, so that a file with millions of bad records needs no more memory.
    std::function<void(const RecordOutcome&)> onRefusal, onCut;
};

// What stopped an import that did not run.
enum class ImportFault {
    None,
    Options,   // --source or --license cannot be stored
    Input,     // the CSV file: unreadable, malformed, no usable header
    Database,  // the parts database refused a read or a write
};

struct ImportReport {
    bool ran = false;  // false: the file, home or database is unusable (error says why)
    ImportFault fault = ImportFault::None;
    std::string error;
    int64_t jobId = 0;  // 0 for a dry run, which makes no job
    int accepted = 0, rejected = 0, duplicates = 0;
    int truncated = 0;                    // values cut to their column's length
    std::vector<RecordOutcome> refusals;  // rejected records, in file order (without onRefusal)
    std::vector<RecordOutcome> cuts;      // values cut, in file order (without onCut)
    std::vector<std::string> notes;       // the source or license cut to its column
};

// Gives up to size bytes of the file into buffer: how many, 0 at its end, or -1 with error set.
using CsvReadFunction = std::function<long(char* buffer, size_t size, std::string& error)>;

// Imports the CSV that read yields into db, which must hold the schema.
ImportReport ImportParts(PartsDb& db, const CsvReadFunction& read, const ImportOptions& options);
// The same from an open file descriptor (a file, a pipe, standard input).
ImportReport ImportPartsFromDescriptor(PartsDb& db, int fd, const ImportOptions& options);
// The same from bytes in memory.
ImportReport ImportParts(PartsDb& db, std::string_view csv, const ImportOptions& options);

// Receives the export a piece at a time; false with error stops it.
using CsvSink = std::function<bool(std::string_view data, std::string& error)>;

// Every part as CSV in ImportColumns' layout, ordered by part id, handed to sink as the rows come.
// False with error on failure (the database's or the sink's).
bool ExportParts(PartsDb& db, const CsvSink& sink, std::string& error);
// The same collected in one text.
bool ExportParts(PartsDb& db, std::string& csv, std::string& error);

// True when db holds the parts schema.
bool HasPartsSchema(PartsDb& db);

// A text as it may stand in a message or on a terminal: valid UTF-8 stays, control characters
// (C0, DEL, C1, line and paragraph separators, bidirectional controls) and bytes that are no
// UTF-8 are escaped (platform::PrintableName).
std::string Printable(std::string_view text);

// The home the Debian package ships holds a regular file of this name: an upgrade replaces that
// home and removal deletes it, so imports never write there.
inline constexpr const char* kPackagedMarker = "PACKAGED";
bool IsPackagedHome(const std::string& home);
// Why an import into the packaged home is refused and how to make a home of one's own.
std::string PackagedHomeAdvice(const std::string& home);

}  // namespace kes
