// The parts database schema, version 1: its tables with their columns, its indexes and its first
// rows, as the ordered statements that create them.
#pragma once

#include <string>
#include <vector>

namespace kes {

struct ColumnSpec {
    const char* name;
    const char* type;
};

struct TableSpec {
    const char* name;
    std::vector<ColumnSpec> columns;
};

struct IndexSpec {
    const char* name;
    const char* table;
    const char* column;
};

// The 15 tables in creation order.
const std::vector<TableSpec>& PartsTables();
const std::vector<IndexSpec>& PartsIndexes();

std::vector<std::string> TableStatements();       // "create table NAME(col type, ...);"
std::vector<std::string> IndexStatements();       // "create index NAME on TABLE(COLUMN);"
std::vector<std::string> InitialRowStatements();  // schema version 1 and the 13 id sequences

}  // namespace kes
