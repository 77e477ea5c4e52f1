/*
 * Puts each cell through one formula check, which the narrow and UTF-16 overloads share. It then
 * quotes the cell where needed and joins the cells into a CR LF line.
 */
#include "platform/csv_text.h"

namespace kes::platform {
namespace {

template <typename Char>
bool RunsAsFormula(std::basic_string_view<Char> cell) {
    // Guarding apostrophes are skipped, so '=1 still counts; an empty or all-apostrophe cell never
    // does.
    const size_t first = cell.find_first_not_of(Char('\''));
    if (first == cell.npos) {
        return false;
    }
    switch (cell[first]) {
        case Char('='):
        case Char('+'):
        case Char('-'):
        case Char('@'):
        case Char('\t'):
        case Char('\r'):
            return true;
        default:
            return false;
    }
}

}  // namespace

bool CsvCellRunsAsFormula(std::string_view cell) {
    return RunsAsFormula(cell);
}

bool CsvCellRunsAsFormula(std::u16string_view cell) {
    return RunsAsFormula(cell);
}

void AppendCsvCell(std::string& line, std::string_view cell) {
    // The guard goes inside any quotes so it is the cell's first character: =1,2 becomes "'=1,2"
    // and -5 becomes '-5, while a"b becomes "a""b".
    const std::string_view guard = CsvCellRunsAsFormula(cell) ? "'" : "";
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos &&
        (cell.empty() || (cell.front() != ' ' && cell.back() != ' '))) {
        line += guard;
        line += cell;
        return;
    }
    line += '"';
    line += guard;
    for (char c : cell) {
        line += c;
        if (c == '"') {
            line += '"';
        }
    }
    line += '"';
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        AppendCsvCell(line, fields[i]);
    }
    return line + "\r\n";
}

}  // namespace kes::platform
