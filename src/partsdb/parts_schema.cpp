/*
 * Describes version 1 of the parts schema as data and turns it into SQL text. PartsTables and
 * PartsIndexes hold function-local static lists that are built on the first call and shared by
 * reference after that. TableStatements, IndexStatements and InitialRowStatements render those
 * lists, plus the first rows, as ordered statements. The table statements have to run before the
 * other two, because every index and every insert names a table that must already exist. The char
 * lengths given here are the limits the import measures values against, for example 128 for
 * part_sources.source_name and 64 for license_id.
 */
#include "partsdb/parts_schema.h"

namespace kes {

// The static is built once, and C++ makes that first initialisation thread-safe. Every caller then
// reads the same vector, so nothing may modify it. Its order is the order in which TableStatements
// emits the create statements.
const std::vector<TableSpec>& PartsTables() {
    // Types are written exactly as they will appear in the create statement: number(n) sets digits
    // and char(n) sets characters. No column declares a key or a reference, so a missing or
    // duplicate id is never refused by the schema itself.
    static const std::vector<TableSpec> tables = {
        {"schema_versions",
         {{"schema_version", "number(8)"},
          {"applied_utc", "char(32)"},
          {"version_note", "char(128)"}}},
        {"id_sequences", {{"sequence_name", "char(64)"}, {"next_id", "number(12)"}}},
        {"part_categories",
         {{"category_id", "number(10)"},
          {"category_name", "char(64)"},
          {"parent_category_id", "number(10)"},
          {"initial_priority", "number(3)"}}},
        {"parts",
         {{"part_id", "number(12)"},
          {"manufacturer_part_number", "char(128)"},
          {"manufacturer", "char(128)"},
          {"generic_name", "char(128)"},
          {"category_id", "number(10)"},
          {"revision", "char(32)"},
          {"part_description", "char(255)"},
          {"lifecycle_status", "char(32)"},
          {"unit_count", "number(5)"},
          {"total_pin_count", "number(6)"},
          {"body_length_um", "number(12)"},
          {"body_width_um", "number(12)"},
          {"body_height_um", "number(12)"},
          {"package_code", "char(64)"},
          {"datasheet_url", "char(255)"},
          {"review_status", "char(32)"}}},
        {"part_units",
         {{"unit_id", "number(12)"},
          {"part_id", "number(12)"},
          {"unit_index", "number(5)"},
          {"unit_name", "char(64)"},
          {"symbol_id", "number(12)"}}},
        {"pins",
         {{"pin_id", "number(12)"},
          {"part_id", "number(12)"},
          {"unit_id", "number(12)"},
          {"pin_number", "char(32)"},
          {"pin_name", "char(128)"},
          {"electrical_type", "char(32)"},
          {"pin_width_um", "number(12)"},
          {"pin_length_um", "number(12)"},
          {"pin_left_gap_um", "number(12)"},
          {"pin_right_gap_um", "number(12)"}}},
        {"symbols",
         {{"symbol_id", "number(12)"},
          {"symbol_name", "char(128)"},
          {"grid_width", "number(6)"},
          {"grid_height", "number(6)"},
          {"symbol_version", "number(6)"},
          {"review_status", "char(32)"}}},
        {"symbol_primitives",
         {{"primitive_id", "number(12)"},
          {"symbol_id", "number(12)"},
          {"primitive_type", "char(24)"},
          {"x1", "number(8)"},
          {"y1", "number(8)"},
          {"x2", "number(8)"},
          {"y2", "number(8)"},
          {"argument1", "char(128)"},
          {"argument2", "char(128)"},
          {"draw_order", "number(6)"}}},
        {"packages",
         {{"package_id", "number(12)"},
          {"package_name", "char(128)"},
          {"package_code", "char(64)"},
          {"mount_type", "char(16)"},
          {"body_length_um", "number(12)"},
          {"body_width_um", "number(12)"},
          {"body_height_um", "number(12)"},
          {"courtyard_length_um", "number(12)"},
          {"courtyard_width_um", "number(12)"},
          {"review_status", "char(32)"}}},
        {"pads",
         {{"pad_id", "number(12)"},
          {"package_id", "number(12)"},
          {"pad_number", "char(32)"},
          {"pad_shape", "char(24)"},
          {"center_x_um", "number(12)"},
          {"center_y_um", "number(12)"},
          {"width_um", "number(12)"},
          {"height_um", "number(12)"},
          {"hole_um", "number(12)"},
          {"rotation_mdeg", "number(9)"},
          {"layer_role", "char(32)"}}},
        {"part_packages",
         {{"part_package_id", "number(12)"},
          {"part_id", "number(12)"},
          {"package_id", "number(12)"},
          {"ordering_code", "char(128)"},
          {"preferred", "number(1)"}}},
        {"part_sources",
         {{"source_id", "number(10)"},
          {"source_name", "char(128)"},
          {"source_url", "char(255)"},
          {"license_id", "char(64)"},
          {"attribution_text", "char(255)"},
          {"usage_class", "char(32)"},
          {"last_reviewed_utc", "char(32)"}}},
        {"part_provenance",
         {{"provenance_id", "number(12)"},
          {"part_id", "number(12)"},
          {"source_id", "number(10)"},
          {"fact_name", "char(64)"},
          {"source_record_id", "char(255)"},
          {"source_url", "char(255)"},
          {"source_revision", "char(128)"},
          {"retrieved_utc", "char(32)"},
          {"record_hash", "char(128)"},
          {"review_status", "char(32)"}}},
        {"import_jobs",
         {{"import_job_id", "number(12)"},
          {"source_id", "number(10)"},
          {"started_utc", "char(32)"},
          {"finished_utc", "char(32)"},
          {"source_revision", "char(128)"},
          {"status", "char(32)"},
          {"accepted_count", "number(10)"},
          {"rejected_count", "number(10)"},
          {"duplicate_count", "number(10)"}}},
        {"import_staging",
         {{"staging_id", "number(12)"},
          {"import_job_id", "number(12)"},
          {"source_record_id", "char(255)"},
          {"manufacturer_part_number", "char(128)"},
          {"manufacturer", "char(128)"},
          {"category_name", "char(64)"},
          {"normalized_record", "char(255)"},
          {"record_hash", "char(128)"},
          {"validation_status", "char(32)"},
          {"validation_message", "char(255)"}}},
    };
    // The reference stays valid for the rest of the program, because it points at the
    // function-local static.
    return tables;
}

// Each entry covers one column of a table from PartsTables. Index names must be unique within a
// database, so a new entry needs a name that no other index already uses.
const std::vector<IndexSpec>& PartsIndexes() {
    static const std::vector<IndexSpec> indexes = {
        {"idx_category_id", "part_categories", "category_id"},
        {"idx_category_name", "part_categories", "category_name"},
        {"idx_part_id", "parts", "part_id"},
        {"idx_part_number", "parts", "manufacturer_part_number"},
        {"idx_part_manufacturer", "parts", "manufacturer"},
        {"idx_part_category", "parts", "category_id"},
        {"idx_unit_part", "part_units", "part_id"},
        {"idx_pin_part", "pins", "part_id"},
        {"idx_pin_unit", "pins", "unit_id"},
        {"idx_symbol_id", "symbols", "symbol_id"},
        {"idx_primitive_symbol", "symbol_primitives", "symbol_id"},
        {"idx_package_id", "packages", "package_id"},
        {"idx_pad_package", "pads", "package_id"},
        {"idx_part_package_part", "part_packages", "part_id"},
        {"idx_provenance_part", "part_provenance", "part_id"},
        {"idx_staging_job", "import_staging", "import_job_id"},
    };
    return indexes;
}

// Each statement is built by plain concatenation, with no quoting, so table and column names must
// stay plain identifiers. For example, id_sequences becomes "create table
// id_sequences(sequence_name char(64), next_id number(12));".
std::vector<std::string> TableStatements() {
    std::vector<std::string> statements;
    for (const TableSpec& table : PartsTables()) {
        std::string sql = "create table " + std::string(table.name) + "(";
        for (size_t i = 0; i < table.columns.size(); ++i) {
            // The comma is placed before every column except the first. That gives a list with no
            // trailing comma, which SQL would refuse.
            if (i > 0) {
                sql += ", ";
            }
            sql += std::string(table.columns[i].name) + " " + table.columns[i].type;
        }
        statements.push_back(sql + ");");
    }
    return statements;
}

// For example, idx_part_id becomes "create index idx_part_id on parts(part_id);". This statement
// fails if its table has not been created yet, which is why the table statements go first.
std::vector<std::string> IndexStatements() {
    std::vector<std::string> statements;
    for (const IndexSpec& index : PartsIndexes()) {
        statements.push_back("create index " + std::string(index.name) + " on " + index.table +
                             "(" + index.column + ");");
    }
    return statements;
}

// The first statement records schema version 1. Each of the 13 sequence names then gets one
// id_sequences row whose next_id starts at 1. The names are quote-free literals, so they go
// between single quotes without escaping. Running this list twice would duplicate these rows,
// because no column is declared unique.
std::vector<std::string> InitialRowStatements() {
    std::vector<std::string> statements = {
        "insert into schema_versions values(1,'2026-08-09T00:00:00Z','Initial Kestrine parts "
        "schema');"};
    // Adding a sequence here adds one more row, and the count in the header's comment would then
    // be out of date.
    for (const char* sequence :
         {"category", "part", "unit", "pin", "symbol", "primitive", "package", "pad",
          "part_package", "source", "provenance", "import_job", "staging"}) {
        statements.push_back("insert into id_sequences values('" + std::string(sequence) + "',1);");
    }
    return statements;
}

}  // namespace kes
