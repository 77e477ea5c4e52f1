// Painting a page: background, grid dots, objects, selection and handles, automatic junction
// dots, and the preview of the gesture in progress.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/canvas_view.h"
#include "connectivity/page_index.h"
#include "surface/surface.h"

namespace kes {

inline constexpr Color kBackgroundColor{250, 250, 247};
inline constexpr Color kObjectColor{20, 85, 75};
inline constexpr Color kSelectionColor{30, 110, 220};
inline constexpr Color kPreviewColor{90, 90, 100};
inline constexpr Color kGridColor{160, 165, 165};
inline constexpr Pen kObjectPen{PenStyle::Solid, 2, kObjectColor};
inline constexpr Pen kSelectionPen{PenStyle::Solid, 3, kSelectionColor};
inline constexpr Pen kPreviewPen{PenStyle::Dotted, 1, kPreviewColor};
inline constexpr Brush kFillBrush{BrushStyle::Solid, kObjectColor};
inline constexpr Brush kHollowBrush{BrushStyle::Hollow, {0, 0, 0}};
// The design check's markers: red for errors, amber for warnings, a quiet blue for notes.
inline constexpr Color kMarkerErrorColor{210, 30, 30};
inline constexpr Color kMarkerWarningColor{230, 150, 0};
inline constexpr Color kMarkerInfoColor{90, 120, 160};

// Paints the whole page into dc, an off-screen buffer of the client size that the caller copies
// to the window in one step.
void CanvasPaint(const CanvasView& view, Surface& dc);

// The two layers of a paint: what stays between pointer moves (background, grid, objects,
// selection, junction dots) and what follows the pointer (the gesture's preview). A window may
// keep the base layer as a picture and redraw it only when the canvas's revision moves.
void CanvasPaintBase(const CanvasView& view, Surface& dc);
void CanvasPaintOverlay(const CanvasView& view, Surface& dc);

void DrawObject(const CanvasView& view, Surface& dc, const SchematicObject& object);
void DrawJunctionDot(const CanvasView& view, Surface& dc, int32_t x, int32_t y);
// The same, asking the page's index (of the view's page) where wires leave the point.
void DrawJunctionDot(const CanvasView& view, Surface& dc, const PageIndex& page, int32_t x,
                     int32_t y);
// A design check's marker: a ring with an exclamation mark at the marker's grid point, the same
// size at every zoom.
void DrawPageMarker(const CanvasView& view, Surface& dc, const PageMarker& marker);
// A simulation's text in its box on the page, on a pale ground, in a font that scales with the
// drawing as the symbols' texts do.
inline constexpr Color kNoteColor{140, 20, 110};
inline constexpr Color kNoteBackground{255, 250, 215};
TextFont NoteFont(double scale);
void DrawPageNote(const CanvasView& view, Surface& dc, const PageNote& note);

}  // namespace kes
