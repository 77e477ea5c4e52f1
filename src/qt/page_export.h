// Pages of a project written as files for scripts: PDF (any number of pages, one sheet each),
// SVG and PNG (one page). The sheets are what Print Page draws at that paper and resolution.
#pragma once

#include <string>
#include <vector>

#include "document/project.h"
#include "platform/output_file.h"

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

// Writes the pages into output, which the caller has opened and commits once this succeeds.
// Needs a QGuiApplication. False with error set (naming the output and the cause) when the pages
// cannot be drawn or written.
bool ExportPages(Project& project, const ExportOptions& options, platform::OutputFile& output,
                 std::string& error);

// The same into the file out, which is replaced only by a complete file.
bool ExportPages(Project& project, const ExportOptions& options, const std::string& out,
                 std::string& error);

}  // namespace kes
