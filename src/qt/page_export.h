// Pages of a project written as files for scripts: PDF (any number of pages, one sheet each),
// SVG and PNG (one page). The sheets are what Print Page draws at that paper and resolution.
#pragma once

#include <string>
#include <vector>

#include "document/project.h"

namespace kes {

enum class ExportFormat { Pdf, Svg, Png };
enum class Paper { A4, A3, Letter };

struct ExportOptions {
    ExportFormat format = ExportFormat::Pdf;
    std::vector<uint32_t> pageIds;  // in the order to write
    Paper paper = Paper::A4;
    bool portrait = false;
    int dpi = 300;  // PNG; PDF is written at 600 and SVG at 300 dots per inch
};

// Writes the file through a temporary one that replaces out only when complete. Needs a
// QGuiApplication. False with error set when the file cannot be written.
bool ExportPages(Project& project, const ExportOptions& options, const std::string& out,
                 std::string& error);

}  // namespace kes
