// CSV cells that spreadsheets open safely, and the formula guard every CSV and the clipboard's
// tab-separated list share.
#include "platform/csv_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kes::platform {
namespace {

TEST(CsvLine, CellsASpreadsheetWouldRunGetAnApostrophe) {
    const std::pair<std::string, std::string> cases[] = {
        {"=1+1", "'=1+1"},
        {"+5V", "'+5V"},
        {"-12V", "'-12V"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"'=x", "''=x"},
        {"=a,b", "\"'=a,b\""},
        {"plain", "plain"},
        {"it's", "it's"},
        {"'quoted", "'quoted"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& [cell, written] : cases)
        EXPECT_EQ(CsvLine({cell}), written + "\r\n") << cell;
}

// The guard's one rule, in both the UTF-8 of the files and the UTF-16 of the clipboard: what
// counts is the first character after the apostrophes that already guard a cell.
TEST(CsvCellRunsAsFormula, TheFirstCharacterAfterApostrophesDecides) {
    const std::pair<std::string, bool> cases[] = {
        {"=1+1", true},
        {"+5V", true},
        {"-12V", true},
        {"@SUM(A1)", true},
        {"\t1", true},
        {"\r1", true},
        {"'=x", true},
        {"'''-1", true},
        {"", false},
        {"'", false},
        {"'''", false},
        {"plain", false},
        {"a=b", false},
        {" =1", false},
        {"\n=1", false},
        {"'a=", false},
        {"10k", false},
        {"\xC2\xB5"
         "F",
         false},
        {std::string("\0=1", 3), false},
    };
    for (const auto& [cell, runs] : cases) {
        EXPECT_EQ(CsvCellRunsAsFormula(cell), runs) << cell;
        const std::u16string wide(cell.begin(), cell.end());  // the same units, byte for unit
        EXPECT_EQ(CsvCellRunsAsFormula(wide), runs) << cell;
    }
}

// A cell is quoted where a comma, a quote or a line end is inside it, or a blank at either end
// that a spreadsheet would otherwise trim; the guard goes inside the quotes.
TEST(AppendCsvCell, QuotesWhatWouldSplitOrTrimTheCell) {
    const std::pair<std::string, std::string> cases[] = {
        {"R1", "R1"},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {" ", "\" \""},
        {"in side", "in side"},
        {"a\nb", "\"a\nb\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"- 5", "'- 5"},
        {"-5 ", "\"'-5 \""},
        {"\xC2\xB5"
         "F,1%",
         "\"\xC2\xB5"
         "F,1%\""},
    };
    for (const auto& [cell, written] : cases) {
        std::string line = "x,";
        AppendCsvCell(line, cell);
        EXPECT_EQ(line, "x," + written) << cell;
    }
}

}  // namespace
}  // namespace kes::platform
