// Printing a page: one sheet with the page's objects fitted inside a margin, in black, without
// grid, selection or previews. The same rendering serves the printer, PDF, SVG and PNG.
#pragma once

#include <memory>
#include <string_view>

#include "canvas/canvas_view.h"
#include "surface/surface.h"

namespace kes {

inline constexpr char16_t kPrintDocumentName[] = u"Kestrine schematic page";

// The sizes of a printed sheet in device dots, from its printable size and resolution.
struct PrintRules {
    int margin;
    int penWidth;
    int dotRadius;
};
PrintRules PrintRulesFor(int width, int height, int dpi);

// Draws the page of view on dc, a width x height dot area at dpi. The view's origin, scale and dot
// size are borrowed and put back. False when there is no room or nothing to draw on.
bool RenderPageForPrint(CanvasView& view, Surface& dc, int width, int height, int dpi);
bool RenderPageForPrint(PageWindow& window, Surface& dc, int width, int height, int dpi);
// The same for a page of a project that no window shows (exports).
bool RenderProjectPageForPrint(Project& project, uint32_t pageId, Surface& dc, int width,
                               int height, int dpi);

// The print command of the page (toPdf: Print Page to PDF).
void PrintPageCommand(CanvasView& view, bool toPdf);

inline constexpr char16_t kPrintDialogFailure[] = u"The print dialog could not be opened.";
inline constexpr char16_t kPdfUnavailable[] =
    u"Print to PDF is unavailable. Use Print Page and select another PDF printer.";
inline constexpr char16_t kPrintIncomplete[] = u"Printing was cancelled or could not be completed.";
// A PDF file name that cannot be a file's name (an unpaired surrogate).
inline constexpr char16_t kPdfNameInvalid[] = u"The PDF file name is not valid.";

}  // namespace kes
