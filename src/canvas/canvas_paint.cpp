/*
 * Paints a page's view onto a Surface in two layers. CanvasPaintBase fills the background, draws
 * the grid, then each object of the view's page, using the selection pen and endpoint handles for
 * selected ones, and last the junction dots at wire ends, all looked up in one PageIndex built for
 * the pass. CanvasPaintOverlay draws the frame's markers and notes for the page, then each gesture
 * tool's preview. CanvasPaint runs the base layer and then the overlay. Printing also calls
 * DrawObject and DrawJunctionDot, and a nonzero view.dotRadius then overrides the screen's dot
 * sizes.
 */
#include "canvas/canvas_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/page_tool.h"
#include "symbols/symbol_render.h"

namespace kes {
namespace {

// Only wires of the view's page get junction dots; buses and other kinds are left out.
bool IsPageWire(const CanvasView& view, const SchematicObject& o) {
    return o.pageId == view.pageId && IsKind(o, ObjectKind::Wire);
}

// The box runs from p-r to p+r+1, so r 3 at pixel (100, 50) gives 97..104 by 47..54. A nonzero
// view.dotRadius replaces the caller's default.
void DrawDot(const CanvasView& view, Surface& dc, int32_t x, int32_t y, int defaultRadius) {
    const PixelPoint p = PageToPixel(view.Transform(), x, y);
    const int r = view.dotRadius != 0 ? view.dotRadius : defaultRadius;
    dc.Ellipse(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
}

// Dots go on every integer grid point in sight. The last column is the page coordinate of the
// right edge plus one, so a partly visible column still gets dots; at origin -1, scale 16 and
// width 800 the columns run from -1 to SnapCoordinate(50) = 50.
void DrawGrid(const CanvasView& view, Surface& dc) {
    const ViewTransform t = view.Transform();
    const int32_t c0 = SnapCoordinate(std::floor(view.originX));
    const int32_t c1 = SnapCoordinate(dc.Width() / view.scale + view.originX + 1.0);
    const int32_t r0 = SnapCoordinate(std::floor(view.originY));
    const int32_t r1 = SnapCoordinate(dc.Height() / view.scale + view.originY + 1.0);
    // An empty range returns here, so the reserve below never gets a negative count.
    if (c1 < c0 || r1 < r0) {
        return;
    }
    // Every row has the same columns, so the pixel columns are worked out once; each row of dots
    // goes to the surface in one call.
    std::vector<PixelPoint> row;
    row.reserve(size_t(c1 - c0) + 1);
    for (int32_t c = c0; c <= c1; ++c) {
        // Only x is worked out here; y is filled in for each row below.
        row.push_back({PageToPixel(t, c, 0).x, 0});
    }
    for (int32_t r = r0; r <= r1; ++r) {
        const int py = PageToPixel(t, 0, r).y;
        for (PixelPoint& p : row) {
            p.y = py;
        }
        dc.SetPixels(row.data(), row.size(), kGridColor);
    }
}

}  // namespace

// Draws with whatever pen and brush dc already holds. Components and labels go through the symbol
// renderer, and a wire is one line. Any kind not listed becomes a dot of default radius 4 at (x1,
// y1).
void DrawObject(const CanvasView& view, Surface& dc, const SchematicObject& object) {
    const ViewTransform t = view.Transform();
    switch (static_cast<ObjectKind>(object.kind)) {
        case ObjectKind::Component:
        case ObjectKind::Label:
            DrawSymbol(dc, t, object);
            return;
        case ObjectKind::Bus: {
            const Pen old = dc.CurrentPen();
            // Widens the current pen to three times its width, at least 3: a bus drawn with the
            // object pen (2) is 6 wide and a selected one (3) is 9 wide. The old pen is restored
            // afterwards, so the next object keeps the caller's pen.
            dc.SelectPen({PenStyle::Solid, std::max(3 * old.width, 3), old.color});
            const PixelPoint a = PageToPixel(t, object.x1, object.y1);
            const PixelPoint b = PageToPixel(t, object.x2, object.y2);
            dc.Line(a.x, a.y, b.x, b.y);
            dc.SelectPen(old);
            return;
        }
        case ObjectKind::Wire: {
            const PixelPoint a = PageToPixel(t, object.x1, object.y1);
            const PixelPoint b = PageToPixel(t, object.x2, object.y2);
            dc.Line(a.x, a.y, b.x, b.y);
            return;
        }
        default:
            DrawDot(view, dc, object.x1, object.y1, 4);
            return;
    }
}

// Asks the project for the wire directions at the point; the overload below answers from a
// PageIndex built beforehand.
void DrawJunctionDot(const CanvasView& view, Surface& dc, int32_t x, int32_t y) {
    if (MaskNeedsDot(WireDirectionMask(view, x, y))) {
        DrawDot(view, dc, x, y, 3);
    }
}

void DrawJunctionDot(const CanvasView& view, Surface& dc, const PageIndex& page, int32_t x,
                     int32_t y) {
    if (MaskNeedsDot(page.MaskAt(x, y))) {
        DrawDot(view, dc, x, y, 3);
    }
}

void CanvasPaintBase(const CanvasView& view, Surface& dc) {
    const Project& project = *view.project;
    const ViewTransform t = view.Transform();
    dc.FillRect(0, 0, dc.Width(), dc.Height(), kBackgroundColor);
    if (view.gridVisible) {
        DrawGrid(view, dc);
    }

    // The selection is copied and sorted once, so each object's test below is a binary search.
    std::vector<uint32_t> selected(view.selection, view.selection + view.selectionCount);
    std::sort(selected.begin(), selected.end());
    dc.SelectPen(kObjectPen);
    dc.SelectBrush(kFillBrush);
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (o.pageId != view.pageId) {
            continue;
        }
        const bool isSelected = std::binary_search(selected.begin(), selected.end(), o.id);
        dc.SelectPen(isSelected ? kSelectionPen : kObjectPen);
        DrawObject(view, dc, o);
        // A selected wire or bus gets a square handle at each end, from p-3 to p+4.
        if (isSelected && (IsKind(o, ObjectKind::Wire) || IsKind(o, ObjectKind::Bus))) {
            for (const PixelPoint p : {PageToPixel(t, o.x1, o.y1), PageToPixel(t, o.x2, o.y2)}) {
                dc.Rectangle(p.x - 3, p.y - 3, p.x + 4, p.y + 4);
            }
        }
    }

    // Dots come after all objects so nothing covers them. The pen is reset because the last object
    // may have left the selection pen in place.
    dc.SelectPen(kObjectPen);
    const PageIndex page(project, view.pageId);
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!IsPageWire(view, o)) {
            continue;
        }
        // Both ends of each wire are tested, so an end shared by several wires has its dot drawn
        // once per wire.
        DrawJunctionDot(view, dc, page, o.x1, o.y1);
        DrawJunctionDot(view, dc, page, o.x2, o.y2);
    }
}

// Sizes are fixed in pixels and do not scale: a ring of radius 8, a stroke from y-5 to y+2, and a
// small box from y+3 to y+5.
void DrawPageMarker(const CanvasView& view, Surface& dc, const PageMarker& marker) {
    const Color color = marker.kind == MarkerKind::Error     ? kMarkerErrorColor
                        : marker.kind == MarkerKind::Warning ? kMarkerWarningColor
                                                             : kMarkerInfoColor;
    const PixelPoint p = PageToPixel(view.Transform(), marker.x, marker.y);
    dc.SelectPen({PenStyle::Solid, 2, color});
    dc.SelectBrush(kHollowBrush);
    dc.Ellipse(p.x - 8, p.y - 8, p.x + 9, p.y + 9);
    dc.Line(p.x, p.y - 5, p.x, p.y + 2);
    dc.FillRect(p.x - 1, p.y + 3, p.x + 1, p.y + 5, color);
}

// Pixel sizes follow the scale, with 1 as the floor: at scale 16 the font is 16 high and 9 wide
// (0.6 x 16 = 9.6, truncated).
TextFont NoteFont(double scale) {
    return {std::max(1, static_cast<int>(scale * kNoteHeight)),
            std::max(1, static_cast<int>(scale * kNoteCharWidth))};
}

void DrawPageNote(const CanvasView& view, Surface& dc, const PageNote& note) {
    const TextFont font = NoteFont(view.scale);
    const PixelPoint p = PageToPixel(view.Transform(), note.x, note.y);
    // Each UTF-16 unit counts as one cell of font.width, so a 5-unit note at scale 16 gets a
    // 45-pixel box.
    const int width = int(note.text.size()) * font.width;
    dc.FillRect(p.x, p.y, p.x + width, p.y + font.height, kNoteBackground);
    dc.Text(p.x, p.y, note.text, font, kNoteColor);
}

void CanvasPaintOverlay(const CanvasView& view, Surface& dc) {
    // The check's markers lie over the drawing and under the gesture; only the screen has them
    // (printing and export draw the objects themselves, never this layer).
    if (view.frame != nullptr) {
        for (const PageMarker& marker : view.frame->PageMarkers(view.pageId)) {
            DrawPageMarker(view, dc, marker);
        }
        for (const PageNote& note : view.frame->PageNotes(view.pageId)) {
            DrawPageNote(view, dc, note);
        }
    }
    // Markers and notes leave their own pen and hollow brush selected, so the previews' brush and
    // pen are set again here.
    dc.SelectBrush(kFillBrush);
    dc.SelectPen(kPreviewPen);
    // Null entries are skipped; each tool paints its preview over everything drawn before it.
    for (const PageTool* tool : GestureTools(view)) {
        if (tool != nullptr) {
            tool->Paint(view, dc);
        }
    }
}

// The order matters: the preview must end up above the objects.
void CanvasPaint(const CanvasView& view, Surface& dc) {
    CanvasPaintBase(view, dc);
    CanvasPaintOverlay(view, dc);
}

}  // namespace kes
