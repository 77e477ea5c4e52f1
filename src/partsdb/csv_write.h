// Writing CSV (RFC 4180) that spreadsheets open safely: one writer of cells and lines for every
// CSV the programs write (the parts export, the bill of materials), and the rule by which the
// parts import recognises the guard it put in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kes {

// A cell a spreadsheet would run as a formula: one that starts with = + - @, a tab or a carriage
// return, after any apostrophes that already guard it.
bool CsvCellRunsAsFormula(std::string_view cell);

// Appends one cell: quoted where it holds a comma, a quote or a line end, or starts or ends with
// a blank; a cell a spreadsheet would run gets a leading apostrophe, so that opening the file
// never runs a formula. The import takes one such apostrophe off again.
void AppendCsvCell(std::string& line, std::string_view cell);

// A line of cells separated by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace kes
