/*
 * Manages the life of a page window's CanvasView and holds the geometry the rest of the canvas
 * uses. CanvasAttach allocates the whole record zero-filled and sets only the fields that must
 * start nonzero; CanvasDetach frees it along with its gesture and history. Pixels become page
 * coordinates as pixel / scale + origin. Zoom, pan and fit move origin and scale and call
 * MarkChanged, so a cached drawing is redrawn. Bounds, hit tests, the topmost-hit search and the
 * two-leg wire router work on plain SchematicObject records.
 */
#include "canvas/canvas_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "canvas/page_tool.h"
#include "platform/platform.h"

namespace kes {

// calloc leaves every field not set below at zero: no selection, no gesture, history counters at
// 0, revision 0 and dotRadius 0.
bool CanvasAttach(PageWindow& window, FrameNotifications* frame, Project* project,
                  uint32_t pageId) {
    // About 800 KB with the drag tables: allocated whole and zero-filled, once per window.
    auto* view = static_cast<CanvasView*>(std::calloc(1, sizeof(CanvasView)));
    if (view == nullptr) {
        return false;
    }
    view->window = &window;
    view->frame = frame;
    view->project = project;
    view->pageId = pageId;
    // Origin (-1, -1) at scale 16 puts grid point (0, 0) 16 pixels in from the top left corner;
    // FitView resets an empty page to the same view.
    view->originX = -1.0;
    view->originY = -1.0;
    view->scale = 16.0;
    view->tool = cmd::kSelectTool;
    view->gridVisible = 1;
    window.canvas = view;
    return true;
}

// The window's pointer is cleared before the free. The gesture is deleted and the history reset by
// hand because std::free runs no destructors.
void CanvasDetach(PageWindow& window) {
    CanvasView* view = window.canvas;
    if (view == nullptr) {
        return;
    }
    window.canvas = nullptr;
    delete view->gesture;
    HistoryReset(view->history);
    std::free(view);
}

// Rounds halves upward and clamps to ±1,000,000 before the cast, so the int32 conversion cannot
// overflow: 2.5 gives 3, -2.5 gives -2, and 5e9 gives 1,000,000.
int32_t SnapCoordinate(double v) {
    if (v <= -1'000'000.0) {
        return -1'000'000;
    }
    if (v >= 1'000'000.0) {
        return 1'000'000;
    }
    return static_cast<int32_t>(std::floor(v + 0.5));
}

// selectedPart is cleared first, so an old link never survives. It is set only when the single
// selected id belongs to a component that has a part link.
bool CanvasQuery(const PageWindow* window, CanvasStatus& status) {
    const CanvasView* v = window ? window->canvas : nullptr;
    if (v == nullptr) {
        return false;
    }
    status.tool = v->tool;
    status.placing = v->placing != 0;
    status.placingComponent = IsKind(v->pending, ObjectKind::Component);
    status.placingSymbol = v->pending.symbol;
    status.gesture = v->gesture != nullptr;
    status.toolName = ToolStatusName(*v);
    status.cursorX = v->cursorX;
    status.cursorY = v->cursorY;
    status.scale = v->scale;
    status.gridVisible = v->gridVisible != 0;
    status.selectionCount = v->selectionCount;
    // Undo needs a step behind position; redo needs steps kept past it.
    status.canUndo = v->history.position > 0;
    status.canRedo = v->history.position < v->history.count;
    status.selectedPart.clear();
    if (v->selectionCount == 1) {
        const Project& p = *v->project;
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            if (p.objects[i].id == v->selection[0] && IsKind(p.objects[i], ObjectKind::Component)) {
                if (const std::optional<PartLink> link = GetPartLink(p, p.objects[i].id)) {
                    platform::Utf8ToUtf16(PartLinkText(*link), status.selectedPart);
                }
                break;
            }
        }
    }
    return true;
}

// The page point is pixel / scale + origin, then snapped: at origin -1 and scale 16, pixel 40
// gives 1.5, which rounds to 2.
GridPoint PixelToGrid(const ViewTransform& view, double px, double py) {
    return {SnapCoordinate(px / view.scale + view.originX),
            SnapCoordinate(py / view.scale + view.originY)};
}

// The same mapping without snapping, so the result keeps sub-grid precision.
PagePoint PixelToPage(const ViewTransform& view, double px, double py) {
    return {px / view.scale + view.originX, py / view.scale + view.originY};
}

// Keeps the page point under (px, py) still, because origin + px/old equals the new origin +
// px/next. The scale is clamped to 4..64 first. For example, scale 16, factor 2 and px 160 raise
// originX by 10 - 5 = 5.
void ZoomAboutPoint(CanvasView& view, double factor, double px, double py) {
    const double old = view.scale;
    const double next = std::min(kMaxScale, std::max(kMinScale, old * factor));
    view.originX = view.originX + px / old - px / next;
    view.originY = view.originY + py / old - py / next;
    view.scale = next;
    MarkChanged(view);
}

// Moves the origin against the pointer's pixel movement since the last step: 32 pixels right at
// scale 16 moves originX 2 left. panLastX and panLastY must already hold the previous pointer
// position. The origin is clamped to the same ±1,000,000 range as SnapCoordinate.
void PanStep(CanvasView& view, int32_t px, int32_t py) {
    view.originX =
        std::clamp(view.originX - (px - view.panLastX) / view.scale, -1'000'000.0, 1'000'000.0);
    view.originY =
        std::clamp(view.originY - (py - view.panLastY) / view.scale, -1'000'000.0, 1'000'000.0);
    view.panLastX = px;
    view.panLastY = py;
    MarkChanged(view);
}

// Scales the page's combined bounds, padded by 2 units on each side, to fit width x height, then
// centres them. Bounds 0..96 by 0..46 in 800x600 give s = min(800/100, 600/50) = 8 and originX =
// 48 - 50 = -2. Without clamp the scale is unbounded, and an empty page is fitted around {0, 0, 0,
// 0}.
void FitView(CanvasView& view, int width, int height, bool clamp) {
    // Called first, so the early return for an empty page also counts as a change.
    MarkChanged(view);
    const Project& project = *view.project;
    bool any = false;
    Bounds all{0, 0, 0, 0};
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (o.pageId != view.pageId) {
            continue;
        }
        Bounds b = ObjectBounds(o);
        all = any ? Bounds{std::min(all.minX, b.minX), std::min(all.minY, b.minY),
                           std::max(all.maxX, b.maxX), std::max(all.maxY, b.maxY)}
                  : b;
        any = true;
    }
    if (!any && clamp) {
        view.originX = -1.0;
        view.originY = -1.0;
        view.scale = 16.0;
        return;
    }
    // The spans fit in 64 bits: coordinates stay within a few million.
    const double sx = width / static_cast<double>(int64_t(all.maxX) - all.minX + 4);
    const double sy = height / static_cast<double>(int64_t(all.maxY) - all.minY + 4);
    double s = std::min(sx, sy);
    if (clamp) {
        s = s > kMaxScale ? kMaxScale : (s < kMinScale ? kMinScale : s);
    }
    view.scale = s;
    view.originX = static_cast<double>(int64_t(all.minX) + all.maxX) * 0.5 - width / (2 * s);
    view.originY = static_cast<double>(int64_t(all.minY) + all.maxY) * 0.5 - height / (2 * s);
}

namespace {
// Gives a text's width in grid units, 0.8 per character rounded up: 6 characters give (24 + 4) / 5
// = 5.
int32_t TextUnits(const char16_t* text, size_t capacity) {
    return static_cast<int32_t>((platform::TextLength(text, capacity) * 4 + 4) / 5);  // ceil(0.8n)
}
}  // namespace

// A component's box reaches 4 units around its point, or 8 above it when the texts are not beside
// the symbol. It is widened to the right by the longer text, plus 3 when compact: a 3-character
// reference beside the symbol at x 10 gives maxX max(14, 16) = 16.
Bounds ObjectBounds(const SchematicObject& o) {
    switch (static_cast<ObjectKind>(o.kind)) {
        case ObjectKind::Component: {
            const bool compact = TextsBesideSymbol(o);
            const int32_t text =
                std::max(TextUnits(o.reference, kReferenceUnits), TextUnits(o.value, kValueUnits));
            return {o.x1 - 4, o.y1 - (compact ? 4 : 8),
                    std::max(o.x1 + 4, o.x1 + text + (compact ? 3 : 0)), o.y1 + 4};
        }
        // Runs from the lesser x to the end of the text past x1, 2 units above y1 and 1 below it.
        case ObjectKind::Label:
            return {std::min(o.x1, o.x2), o.y1 - 2, o.x1 + 1 + TextUnits(o.value, kValueUnits),
                    o.y1 + 1};
        default:
            return {std::min(o.x1, o.x2), std::min(o.y1, o.y2), std::max(o.x1, o.x2),
                    std::max(o.y1, o.y2)};
    }
}

// Inclusive on every edge, with the tolerance added on all four sides.
bool ObjectHitTest(const SchematicObject& object, double x, double y, double t) {
    const Bounds b = ObjectBounds(object);
    return x >= b.minX - t && x <= b.maxX + t && y >= b.minY - t && y <= b.maxY + t;
}

// The tolerance is 5 pixels in page units (0.3125 at scale 16). Scanning from the end returns the
// object painted last, which is the one on top.
const SchematicObject* FindTopmostHit(const CanvasView& view, double x, double y) {
    const double t = 5.0 / view.scale;
    const Project& project = *view.project;
    // The post-decrement test also handles objectCount 0 without wrapping.
    for (uint32_t i = project.objectCount; i-- > 0;) {
        const SchematicObject& o = project.objects[i];
        if (o.pageId == view.pageId && ObjectHitTest(o, x, y, t)) {
            return &o;
        }
    }
    return nullptr;
}

// Builds an L through the corner (x1, y2) when vertical comes first, else through (x2, y1).
// Zero-length legs are dropped, so the result is 0, 1 or 2 wires: (0,0) to (5,3) horizontal first
// gives (0,0)-(5,0) and (5,0)-(5,3), while (0,0) to (0,3) gives one wire. out must have room for
// 2.
int RouteWire(uint32_t pageId, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool verticalFirst,
              SchematicObject out[2]) {
    const int32_t cx = verticalFirst ? x1 : x2;
    const int32_t cy = verticalFirst ? y2 : y1;
    int n = 0;
    const auto emit = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        SchematicObject& s = out[n++];
        // Each record is zeroed first, so its id and every field not set here start at 0.
        std::memset(&s, 0, sizeof s);
        s.pageId = pageId;
        s.kind = static_cast<uint32_t>(ObjectKind::Wire);
        s.x1 = ax;
        s.y1 = ay;
        s.x2 = bx;
        s.y2 = by;
    };
    if (cx != x1 || cy != y1) {
        emit(x1, y1, cx, cy);
    }
    if (cx != x2 || cy != y2) {
        emit(cx, cy, x2, y2);
    }
    return n;
}

}  // namespace kes
