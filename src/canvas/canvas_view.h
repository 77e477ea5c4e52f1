// The canvas of one page window: its state record and the pure geometry every canvas operation
// uses (grid and pixels, zoom and pan, fit, bounds, hit tests, the junction test, wire routing).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command_ids.h"
#include "canvas/object_dialog.h"
#include "canvas/print_device.h"
#include "connectivity/connectivity.h"
#include "document/history.h"
#include "document/project.h"
#include "symbols/symbol_render.h"

namespace kes {

struct CanvasView;
class Surface;

// A tool of the page (page_tool.h).
class PageTool;

// A mark that a check of the design puts over the drawing at a grid point: shown on the page
// only, never printed or exported.
enum class MarkerKind : uint8_t { Error, Warning, Info };
struct PageMarker {
    int32_t x, y;
    MarkerKind kind;
};

// A text that a simulation puts over the drawing (an operating point's voltage beside a wire, a
// source's current beside the source): on the page only, like the markers. Its box is given in
// grid units, so that it scales with the drawing: kNoteCharWidth for each character and
// kNoteHeight high, from its top left corner (x, y).
struct PageNote {
    double x, y;
    std::u16string text;
};
inline constexpr double kNoteCharWidth = 0.6;
inline constexpr double kNoteHeight = 1.0;

// What the canvas tells the frame that hosts it.
class FrameNotifications {
  public:
    virtual ~FrameNotifications() = default;
    // An edit was applied, undone or redone.
    virtual void ProjectChanged() = 0;
    // The tool, view, selection, gesture or pointer changed.
    virtual void ViewChanged() = 0;
    // The files (UTF-8 names) a PDF of a page must never be written over: the open project's
    // own file, the parts database's files.
    virtual std::vector<std::string> ProtectedFiles() const { return {}; }
    // The markers of the last design check on page pageId (none once its list is closed).
    virtual std::span<const PageMarker> PageMarkers(uint32_t /*pageId*/) const { return {}; }
    // The parts database where the component dialog's Choose... looks; null when unavailable.
    virtual PartsDb* PartsDatabase() { return nullptr; }
    // The texts of the last operating point on page pageId (none after an edit).
    virtual std::span<const PageNote> PageNotes(uint32_t /*pageId*/) const { return {}; }
    // A click of the select tool hit the object; the canvas has handled the click already.
    virtual void ObjectClicked(uint32_t /*pageId*/, uint32_t /*objectId*/) {}
};

enum class CursorShape { Arrow, Cross, Hand };

// What the canvas needs of the window that carries it. The window owns its canvas through the
// `canvas` field (set by CanvasAttach, cleared when the canvas is freed).
class PageWindow {
  public:
    virtual ~PageWindow() = default;
    virtual void Invalidate() = 0;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    virtual void SetFocus() = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool HasCapture() const = 0;
    // A modal message box owned by the page window, with the error icon; with the information
    // icon for a notice.
    virtual void ShowError(std::u16string_view text, std::u16string_view caption) = 0;
    virtual void ShowNotice(std::u16string_view text, std::u16string_view caption) = 0;
    // The printer for the page, as the print dialog chose it.
    virtual PrinterChoice ChoosePrinter() = 0;
    // Print Page to PDF: the file the user names.
    virtual PdfFileChoice ChoosePdfFile() = 0;
    // A one-page PDF document written to the open descriptor fd, which stays the caller's (it
    // may be a temporary file, a device or a FIFO); nullptr when no PDF can be made.
    virtual std::unique_ptr<PrintDevice> MakePdfDevice(int fd) = 0;
    // The object dialog on record; true (and record updated) when confirmed with OK. link: the
    // part link of a component being edited (see Dialogs::RunObjectDialog), else null.
    virtual bool RunObjectDialog(SchematicObject& record, bool placing, ObjectDialogLink* link) = 0;

    CanvasView* canvas = nullptr;
    uint32_t pageId = 0;  // the page this window shows
};

inline constexpr double kMinScale = 4.0;
inline constexpr double kMaxScale = 64.0;

struct CanvasView {
    PageWindow* window;
    FrameNotifications* frame;
    Project* project;
    uint32_t pageId;
    double originX;
    double originY;
    double scale;
    EditHistory history;
    uint32_t tool;
    int32_t gridVisible;
    int32_t wireActive;
    int32_t panning;
    int32_t bandActive;
    int32_t routeVerticalFirst;
    int32_t panLastX, panLastY;
    int32_t bandAnchorX, bandAnchorY;
    int32_t cursorPixelX, cursorPixelY;
    int32_t anchorX, anchorY;
    int32_t cursorX, cursorY;
    uint32_t selection[kMaxObjects];
    uint32_t selectionCount;
    int32_t dragging;
    uint32_t dragMode;  // 0 whole objects, 1 first endpoint, 2 second endpoint
    SchematicObject dragSource[kMaxObjects];
    SchematicObject dragMoved[kMaxObjects];
    uint32_t dragCount;
    int32_t dragValid;
    int32_t dotRadius;  // 0: the screen's dot sizes
    int32_t placing;
    SchematicObject pending;
    // A gesture begun from outside with data of its own (a paste following the pointer, the
    // placement of a part with its link): the tool that takes the clicks while it runs. Owned;
    // nullptr when none runs. Esc, a right click, every tool change and a click that finishes it
    // end it (CancelGesture frees it).
    PageTool* gesture;
    // Counts every change to what the page's committed drawing is made of (objects, selection,
    // view, grid), so a window can keep that drawing until the count moves.
    uint64_t revision;

    ViewTransform Transform() const { return {originX, originY, scale}; }
};

// What the frame shows of a canvas: the status line's part, the menu states and the palette.
struct CanvasStatus {
    uint32_t tool;  // a tool command id
    bool placing;
    bool placingComponent;     // the armed template is a component (else a label)
    bool gesture;              // a gesture of its own runs (a paste, a part's placement)
    const char16_t* toolName;  // what the pointer does, in the status line (never nullptr)
    uint32_t placingSymbol;
    int32_t cursorX, cursorY;
    double scale;
    bool gridVisible;
    uint32_t selectionCount;
    bool canUndo, canRedo;
    // The part link of the one selected component ("Yageo RC0603FR-0710KL"); empty when the
    // selection is not one linked component.
    std::u16string selectedPart;
};

// False for no window or a window without a canvas.
bool CanvasQuery(const PageWindow* window, CanvasStatus& status);

// Records a change of the committed drawing (see CanvasView::revision).
inline void MarkChanged(CanvasView& view) {
    ++view.revision;
}

// Makes a canvas for the page and gives it to the window. False when memory is short; nothing is
// left behind then.
bool CanvasAttach(PageWindow& window, FrameNotifications* frame, Project* project, uint32_t pageId);
// Takes the canvas from the window and frees it with its history.
void CanvasDetach(PageWindow& window);

struct GridPoint {
    int32_t x, y;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};
struct PagePoint {
    double x, y;
};
struct Bounds {
    int32_t minX, minY, maxX, maxY;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

int32_t SnapCoordinate(double v);
GridPoint PixelToGrid(const ViewTransform& view, double px, double py);
PagePoint PixelToPage(const ViewTransform& view, double px, double py);
void ZoomAboutPoint(CanvasView& view, double factor, double px, double py);
void PanStep(CanvasView& view, int32_t px, int32_t py);
void FitView(CanvasView& view, int width, int height, bool clamp);
Bounds ObjectBounds(const SchematicObject& object);
bool ObjectHitTest(const SchematicObject& object, double x, double y, double tolerance);
const SchematicObject* FindTopmostHit(const CanvasView& view, double x, double y);
// The junction test of the view's page; the rule itself lives with the connectivity, so the dots
// drawn here and the nets of a netlist come from one place.
inline uint32_t WireDirectionMask(const CanvasView& view, int32_t x, int32_t y) {
    return WireDirectionMask(*view.project, view.pageId, x, y);
}
int RouteWire(uint32_t pageId, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool verticalFirst,
              SchematicObject out[2]);

}  // namespace kes
