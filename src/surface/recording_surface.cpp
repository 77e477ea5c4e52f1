/*
 * Records each drawing call as one Primitive appended to primitives_, in call order. Make stamps
 * each one with the pen and brush selected at that moment. Replay later walks the list and issues
 * the same calls on another surface. Colour, text and font start zeroed or empty, and only the
 * calls that carry them fill them in. SetPixels has no override here, so the base class splits it
 * into SetPixel calls and each point becomes its own Pixel primitive.
 */
#include "surface/recording_surface.h"

namespace kes {

Primitive RecordingSurface::Make(PrimitiveKind kind, int x1, int y1, int x2, int y2) const {
    return Primitive{kind, x1, y1, x2, y2, pen_, brush_, {0, 0, 0}, {}, {0, 0}};
}

void RecordingSurface::FillRect(int left, int top, int right, int bottom, Color color) {
    Primitive p = Make(PrimitiveKind::FillRect, left, top, right, bottom);
    p.color = color;
    primitives_.push_back(p);
}

void RecordingSurface::Line(int x1, int y1, int x2, int y2) {
    primitives_.push_back(Make(PrimitiveKind::Line, x1, y1, x2, y2));
}

void RecordingSurface::Ellipse(int left, int top, int right, int bottom) {
    primitives_.push_back(Make(PrimitiveKind::Ellipse, left, top, right, bottom));
}

void RecordingSurface::Rectangle(int left, int top, int right, int bottom) {
    primitives_.push_back(Make(PrimitiveKind::Rectangle, left, top, right, bottom));
}

void RecordingSurface::SetPixel(int x, int y, Color color) {
    Primitive p = Make(PrimitiveKind::Pixel, x, y, x, y);
    p.color = color;
    primitives_.push_back(p);
}

void RecordingSurface::Text(int x, int y, std::u16string_view text, const TextFont& font,
                            Color color) {
    // Like a pixel, text keeps its position as a zero-size box, in both x1, y1 and x2, y2.
    Primitive p = Make(PrimitiveKind::Text, x, y, x, y);
    p.text = text;
    p.font = font;
    p.color = color;
    primitives_.push_back(p);
}

void RecordingSurface::Replay(Surface& target) const {
    for (const Primitive& p : primitives_) {
        // Pen and brush are selected again before every primitive, because each was recorded with
        // its own. Afterwards the target keeps those of the last primitive.
        target.SelectPen(p.pen);
        target.SelectBrush(p.brush);
        switch (p.kind) {
            case PrimitiveKind::FillRect:
                target.FillRect(p.x1, p.y1, p.x2, p.y2, p.color);
                break;
            case PrimitiveKind::Line:
                target.Line(p.x1, p.y1, p.x2, p.y2);
                break;
            case PrimitiveKind::Ellipse:
                target.Ellipse(p.x1, p.y1, p.x2, p.y2);
                break;
            case PrimitiveKind::Rectangle:
                target.Rectangle(p.x1, p.y1, p.x2, p.y2);
                break;
            case PrimitiveKind::Pixel:
                target.SetPixel(p.x1, p.y1, p.color);
                break;
            case PrimitiveKind::Text:
                target.Text(p.x1, p.y1, p.text, p.font, p.color);
                break;
        }
    }
}

}  // namespace kes
