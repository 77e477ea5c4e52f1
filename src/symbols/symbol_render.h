// Drawing of the built-in symbols and of net labels, at any scale and in four rotations.
#pragma once

#include "document/project.h"
#include "surface/surface.h"
#include "symbols/symbol_definition.h"

namespace kes {

// The grid coordinate shown at the pixel origin, and pixels per grid unit. A grid point (x, y)
// lies on the pixel (floor((x - originX) * scale + 0.5), floor((y - originY) * scale + 0.5)).
struct ViewTransform {
    double originX;
    double originY;
    double scale;
};

// The pixel of the page point (x, y): the one rounding rule for everything drawn on a page.
PixelPoint PageToPixel(const ViewTransform& view, double x, double y);

// A component's reference and value stand to the right of its symbol when it is turned a quarter
// or three quarters, or when the symbol keeps its texts beside it (ground); otherwise above it.
bool TextsBesideSymbol(const SchematicObject& object);

// The font of a symbol's texts at a scale: a character height of 1.2 and a width of 0.7 grid
// units, never below one pixel.
TextFont SymbolFont(double scale);

// Draws a component with the definition given (nullptr: only its texts): its first unit's
// graphics, the leads of pins that have a length, and its reference and value.
void DrawComponent(Surface& dc, const ViewTransform& view, const SchematicObject& object,
                   const SymbolDefinition* definition);

// Draws a component (by its symbol's definition) or a label, with the pen selected in dc; texts
// take the pen's colour. The brush is hollow during the call and restored afterwards.
void DrawSymbol(Surface& dc, const ViewTransform& view, const SchematicObject& object);

}  // namespace kes
