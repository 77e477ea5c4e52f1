// Writing CSV (RFC 4180) that spreadsheets open safely: one writer of cells and lines for every
// CSV the programs write (the parts export, the bill of materials, simulation results), the rule
// by which the parts import recognises the guard it put in, and the same guard for the
// tab-separated list a copy puts on the clipboard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kes::platform {

// A cell a spreadsheet would run as a formula: one that starts with = + - @, a tab or a carriage
// return, after any apostrophes that already guard it. A number written as a cell of its own
// ("-5") is one too: write numbers beside the cells, not through them.
bool CsvCellRunsAsFormula(std::string_view cell);
bool CsvCellRunsAsFormula(std::u16string_view cell);

// Appends one cell: quoted where it holds a comma, a quote or a line end, or starts or ends with
// a blank; a cell a spreadsheet would run gets a leading apostrophe, so that opening the file
// never runs a formula. The import takes one such apostrophe off again.
void AppendCsvCell(std::string& line, std::string_view cell);

// A line of cells separated by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace kes::platform
