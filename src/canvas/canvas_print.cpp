#include "canvas/canvas_print.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas/canvas_input.h"
#include "canvas/canvas_paint.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "surface/offset_surface.h"

namespace kes {

PrintRules PrintRulesFor(int width, int height, int dpi) {
    return {std::max(1, std::min(std::min(width, height) / 10, dpi / 4)), std::max(1, dpi / 100),
            std::max(3, dpi / 50)};
}

bool RenderPageForPrint(CanvasView& view, Surface& dc, int width, int height, int dpi) {
    if (width < 1 || height < 1) {
        return false;
    }
    const PrintRules rules = PrintRulesFor(width, height, dpi);
    const int iw = width - 2 * rules.margin, ih = height - 2 * rules.margin;
    if (iw <= 0 || ih <= 0) {
        return false;
    }
    const double originX = view.originX, originY = view.originY, scale = view.scale;
    const uint64_t revision = view.revision;
    FitView(view, iw, ih, false);
    view.dotRadius = rules.dotRadius;

    OffsetSurface sheet(dc, rules.margin, rules.margin);
    const Pen oldPen = dc.CurrentPen();
    const Brush oldBrush = dc.CurrentBrush();
    sheet.SelectPen({PenStyle::Solid, rules.penWidth, {0, 0, 0}});
    sheet.SelectBrush({BrushStyle::Solid, {0, 0, 0}});
    const Project& project = *view.project;
    const PageIndex page(project, view.pageId);
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (o.pageId != view.pageId) {
            continue;
        }
        DrawObject(view, sheet, o);
        if (IsKind(o, ObjectKind::Wire)) {  // a wire's dots follow it at once
            DrawJunctionDot(view, sheet, page, o.x1, o.y1);
            DrawJunctionDot(view, sheet, page, o.x2, o.y2);
        }
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    view.originX = originX;
    view.originY = originY;
    view.scale = scale;
    view.dotRadius = 0;
    view.revision = revision;  // the screen's drawing is as it was
    return true;
}

bool RenderPageForPrint(PageWindow& window, Surface& dc, int width, int height, int dpi) {
    return window.canvas != nullptr && RenderPageForPrint(*window.canvas, dc, width, height, dpi);
}

bool RenderProjectPageForPrint(Project& project, uint32_t pageId, Surface& dc, int width,
                               int height, int dpi) {
    // A view of the page without a window: only what the drawing reads is set.
    auto* view = static_cast<CanvasView*>(std::calloc(1, sizeof(CanvasView)));
    if (view == nullptr) {
        return false;
    }
    view->project = &project;
    view->pageId = pageId;
    view->scale = 16.0;
    const bool ok = RenderPageForPrint(*view, dc, width, height, dpi);
    std::free(view);
    return ok;
}

namespace {

// Starts the document, draws the page on one sheet and ends it; a started document that fails is
// dropped.
bool PrintOnDevice(CanvasView& view, PrintDevice* device) {
    const bool started = device != nullptr && device->StartDocument(kPrintDocumentName);
    bool ok = started && device->StartPage();
    if (ok) {
        Surface* sheet = device->PageSurface();
        ok = sheet != nullptr &&
             RenderPageForPrint(view, *sheet, device->Width(), device->Height(), device->Dpi()) &&
             device->EndPage() && device->EndDocument();
    }
    if (!ok && started) {
        device->Abort();
    }
    return ok;
}

// "cannot write NAME: CAUSE" as a sentence of a message box.
std::u16string Sentence(const std::string& error) {
    std::u16string text;
    if (error.empty() || !platform::Utf8ToUtf16(error, text)) {
        return kPrintIncomplete;
    }
    if (text[0] >= u'a' && text[0] <= u'z') {
        text[0] = char16_t(text[0] - u'a' + u'A');
    }
    return text + u".";
}

// The PDF goes through the same output as every file the program writes: a regular file is
// replaced only by a finished document (keeping its permission bits), a device or FIFO receives
// the document itself and its write errors count, a directory or socket is refused, and the
// project's own file is never written over.
void PrintPageToPdf(CanvasView& view) {
    PageWindow& window = *view.window;
    const PdfFileChoice file = window.ChoosePdfFile();
    if (file.status == PdfFileChoice::Cancelled) {
        return;
    }
    if (file.status == PdfFileChoice::Failed) {
        window.ShowError(kPrintDialogFailure, u"Kestrine");
        return;
    }
    const std::vector<std::string> protect =
        view.frame != nullptr ? view.frame->ProtectedFiles() : std::vector<std::string>{};
    std::string path;
    if (!platform::Utf16ToUtf8(file.path, path)) {
        window.ShowError(kPdfNameInvalid, u"Kestrine");
        return;
    }
    if (path == "-") {
        path = "./-";  // a file of that name, never the program's standard output
    }
    platform::OutputFile output;
    output.RefuseUnreadFifo();  // the window would hang until some program opened it
    std::string error;
    if (!output.Open(path, protect, error)) {
        window.ShowError(Sentence(error), u"Kestrine");
        return;
    }
    std::unique_ptr<PrintDevice> device = window.MakePdfDevice(output.Descriptor());
    if (device == nullptr) {
        window.ShowError(kPdfUnavailable, u"Kestrine");
        return;  // the output is dropped: an existing file stays as it was
    }
    const bool printed = PrintOnDevice(view, device.get());
    device.reset();
    if (!printed || !output.Commit(error)) {
        window.ShowNotice(kPrintIncomplete, u"Kestrine");
    }
}

}  // namespace

void PrintPageCommand(CanvasView& view, bool toPdf) {
    CancelGesture(view);
    if (toPdf) {
        PrintPageToPdf(view);
        return;
    }
    PageWindow& window = *view.window;
    PrinterChoice choice = window.ChoosePrinter();
    switch (choice.status) {
        case PrinterChoice::Cancelled:
            return;
        case PrinterChoice::Failed:
            window.ShowError(kPrintDialogFailure, u"Kestrine");
            return;
        case PrinterChoice::Unavailable:
            window.ShowError(kPdfUnavailable, u"Kestrine");
            return;
        case PrinterChoice::Chosen:
            break;
    }
    if (!PrintOnDevice(view, choice.device.get())) {
        window.ShowNotice(kPrintIncomplete, u"Kestrine");
    }
}

}  // namespace kes
