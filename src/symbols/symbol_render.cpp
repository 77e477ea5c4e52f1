#include "symbols/symbol_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "platform/platform.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

constexpr double kPi = 3.14159265358979323846;

// |sin(j * pi / 16)| for j = 0..64, the curve of every arch; worked out once, not per symbol.
const std::array<double, 65>& ArchHeights() {
    static const std::array<double, 65> heights = [] {
        std::array<double, 65> h{};
        for (int j = 0; j <= 64; ++j)
            h[size_t(j)] = std::fabs(std::sin(j * kPi / 16));
        return h;
    }();
    return heights;
}

struct Local {
    double x, y;
};

// Draws in symbol-local grid units: points are turned by the rotation and placed at the anchor.
class SymbolPen {
  public:
    SymbolPen(Surface& dc, const ViewTransform& view, const SchematicObject& o)
        : dc_(dc), view_(view), ax_(o.x1), ay_(o.y1), rotation_(o.rotation % 4) {}

    PixelPoint Pixel(Local p) const {
        for (uint32_t i = 0; i < rotation_; ++i) {
            p = {-p.y, p.x};  // a quarter turn clockwise on screen
        }
        return PageToPixel(view_, ax_ + p.x, ay_ + p.y);
    }

    void Line(Local a, Local b) {
        PixelPoint pa = Pixel(a), pb = Pixel(b);
        dc_.Line(pa.x, pa.y, pb.x, pb.y);
    }

    void Polyline(std::initializer_list<Local> points) {
        const Local* p = points.begin();
        for (size_t i = 1; i < points.size(); ++i) {
            Line(p[i - 1], p[i]);
        }
    }

    void Rect(Local a, Local b) {
        Line({a.x, a.y}, {b.x, a.y});
        Line({b.x, a.y}, {b.x, b.y});
        Line({b.x, b.y}, {a.x, b.y});
        Line({a.x, b.y}, {a.x, a.y});
    }

    void Circle(Local c, double r) {
        int p = std::max(1, static_cast<int>(r * view_.scale));
        PixelPoint pc = Pixel(c);
        dc_.Ellipse(pc.x - p, pc.y - p, pc.x + p + 1, pc.y + p + 1);
    }

    void Arrow(Local a, Local b) {
        Line(a, b);
        double dx = b.x - a.x, dy = b.y - a.y;
        double length = std::sqrt(dx * dx + dy * dy);
        double ux = dx / length, uy = dy / length;
        Local m{b.x - 0.7 * ux, b.y - 0.7 * uy};
        Line(b, {m.x + 0.35 * uy, m.y - 0.35 * ux});
        Line(b, {m.x - 0.35 * uy, m.y + 0.35 * ux});
    }

    // Four arches of height 1 above the x axis, from x = -2 to 2.
    void Arches() {
        const auto& h = ArchHeights();
        for (size_t j = 0; j < 64; ++j) {
            Line({j / 16.0 - 2, -h[j]}, {(j + 1) / 16.0 - 2, -h[j + 1]});
        }
    }

    // Four arches along the y axis from y = -2 to 2, bulging towards +x (a = 1) or -x (a = -1).
    void Coil(double x0, double a) {
        const auto& h = ArchHeights();
        for (size_t j = 0; j < 64; ++j) {
            Line({x0 + a * h[j], j / 16.0 - 2}, {x0 + a * h[j + 1], (j + 1) / 16.0 - 2});
        }
    }

    void Text(double tx, double ty, const char16_t* text, size_t capacity, const TextFont& font,
              Color color) {
        size_t length = platform::TextLength(text, capacity);
        if (length == 0) {
            return;
        }
        int x = static_cast<int>(std::floor((ax_ + tx - view_.originX) * view_.scale));
        int y = static_cast<int>(std::floor((ay_ + ty - view_.originY) * view_.scale));
        dc_.Text(x, y, {text, length}, font, color);
    }

    Surface& dc() { return dc_; }
    double scale() const { return view_.scale; }

  private:
    Surface& dc_;
    const ViewTransform& view_;
    double ax_, ay_;
    uint32_t rotation_;
};

void TwoLeadFrame(SymbolPen& p) {
    p.Line({-4, 0}, {-2, 0});
    p.Line({2, 0}, {4, 0});
    p.Circle({-4, 0}, 0.12);
    p.Circle({4, 0}, 0.12);
}

void CapacitorPlates(SymbolPen& p) {
    p.Line({-2, 0}, {-0.5, 0});
    p.Line({0.5, 0}, {2, 0});
    p.Line({-0.5, -1.5}, {-0.5, 1.5});
    p.Line({0.5, -1.5}, {0.5, 1.5});
}

void DiodeTriangle(SymbolPen& p) {
    p.Line({-2, 0}, {-1, 0});
    p.Line({1, 0}, {2, 0});
    p.Line({-1, -1.5}, {-1, 1.5});
    p.Line({-1, -1.5}, {1, 0});
    p.Line({-1, 1.5}, {1, 0});
    p.Line({1, -1.5}, {1, 1.5});
}

// Collector and emitter legs with the base bar's connections, shared by the bipolar parts.
void BipolarLegs(SymbolPen& p) {
    p.Polyline({{-1, -0.8}, {1, -2}, {1, -4}});
    p.Polyline({{-1, 0.8}, {1, 2}, {1, 4}});
}

void MosChannel(SymbolPen& p) {
    p.Circle({0, 0}, 2.5);
    p.Polyline({{1, -4}, {1, -1.5}, {0, -1.5}});
    p.Polyline({{1, 4}, {1, 1.5}, {0, 1.5}});
}

void ResistorBody(SymbolPen& p) {
    p.Polyline({{-2, 0},
                {-1.75, -0.75},
                {-1.25, 0.75},
                {-0.75, -0.75},
                {-0.25, 0.75},
                {0.25, -0.75},
                {0.75, 0.75},
                {1.25, -0.75},
                {1.75, 0.75},
                {2, 0}});
}

void CapacitorBody(SymbolPen& p) {
    CapacitorPlates(p);
}

void CoilBody(SymbolPen& p) {
    p.Arches();
}

void DiodeBody(SymbolPen& p) {
    DiodeTriangle(p);
}

void VoltageSourceBody(SymbolPen& p) {
    p.Circle({0, 0}, 2);
    // The signs keep their screen orientation whatever the rotation; only their centres turn
    // with the symbol.
    int h = std::max(1, static_cast<int>(p.scale() * 0.4));
    PixelPoint plus = p.Pixel({-0.9, 0});
    PixelPoint minus = p.Pixel({0.9, 0});
    p.dc().Line(plus.x - h, plus.y, plus.x + h, plus.y);
    p.dc().Line(plus.x, plus.y - h, plus.x, plus.y + h);
    p.dc().Line(minus.x - h, minus.y, minus.x + h, minus.y);
}

void GndBody(SymbolPen& p) {
    p.Line({0, -4}, {0, 0});
    p.Circle({0, -4}, 0.12);
    p.Line({-2, 0}, {2, 0});
    p.Line({-1.3, 0.7}, {1.3, 0.7});
    p.Line({-0.6, 1.4}, {0.6, 1.4});
}

void Connector2Body(SymbolPen& p) {
    p.Polyline({{-1, -2}, {2, -2}, {2, 2}, {-1, 2}, {-1, -2}});
    for (double y : {-1.0, 1.0}) {
        p.Line({-4, y}, {0, y});
        p.Circle({0, y}, 0.25);
        p.Circle({-4, y}, 0.12);
    }
}

void Ic8Body(SymbolPen& p) {
    p.Rect({-2, -4}, {2, 4});
    for (double y : {-3.0, -1.0, 1.0, 3.0}) {
        p.Line({-4, y}, {-2, y});
        p.Line({2, y}, {4, y});
    }
    p.Circle({-1.2, -3}, 0.22);
}

void VccBody(SymbolPen& p) {
    p.Line({0, 4}, {0, -1});
    p.Line({-1.6, -1}, {1.6, -1});
}

void VddBody(SymbolPen& p) {
    p.Line({0, 4}, {0, -1});
    p.Polyline({{-1.4, 0}, {0, -2}, {1.4, 0}, {-1.4, 0}});
}

void PageInBody(SymbolPen& p) {
    p.Polyline({{-3, -1}, {1, -1}, {2, 0}, {1, 1}, {-3, 1}, {-3, -1}});
    p.Line({2, 0}, {4, 0});
}

void PageOutBody(SymbolPen& p) {
    p.Line({-4, 0}, {-2, 0});
    p.Polyline({{-2, -1}, {2, -1}, {3, 0}, {2, 1}, {-2, 1}, {-2, -1}});
}

void BjtNpnBody(SymbolPen& p) {
    p.Circle({0, 0}, 2.5);
    p.Line({-4, 0}, {-1, 0});
    p.Line({-1, -1.5}, {-1, 1.5});
    BipolarLegs(p);
    p.Arrow({-0.4, 1.16}, {0.8, 1.9});
}

void BjtPnpBody(SymbolPen& p) {
    p.Circle({0, 0}, 2.5);
    p.Line({-4, 0}, {-1, 0});
    p.Line({-1, -1.5}, {-1, 1.5});
    BipolarLegs(p);
    p.Arrow({0.8, 1.9}, {-0.4, 1.16});
}

void IgbtBody(SymbolPen& p) {
    p.Circle({0, 0}, 2.5);
    p.Line({-4, 0}, {-1.6, 0});
    p.Line({-1, -1.5}, {-1, 1.5});
    p.Line({-1.6, -1.5}, {-1.6, 1.5});
    BipolarLegs(p);
    p.Arrow({-0.4, 1.16}, {0.8, 1.9});
}

// The MOSFET's gate, broken channel and body tie; only the arrow tells the polarities apart.
void MosfetFrame(SymbolPen& p) {
    MosChannel(p);
    p.Line({-4, 0}, {-1, 0});
    p.Line({-1, -1.7}, {-1, 1.7});
    p.Line({0, -1.7}, {0, -0.9});
    p.Line({0, -0.4}, {0, 0.4});
    p.Line({0, 0.9}, {0, 1.7});
    p.Line({1, 0}, {1, 1.5});
}

void NmosBody(SymbolPen& p) {
    MosfetFrame(p);
    p.Arrow({1.4, 0}, {0, 0});
}

void PmosBody(SymbolPen& p) {
    MosfetFrame(p);
    p.Arrow({0, 0}, {1.4, 0});
}

void JfetNBody(SymbolPen& p) {
    MosChannel(p);
    p.Line({0, -1.7}, {0, 1.7});
    p.Arrow({-4, 0}, {0, 0});
}

void ScrBody(SymbolPen& p) {
    p.Line({0, -4}, {0, -1});
    p.Line({0, 1}, {0, 4});
    p.Polyline({{-1, -1}, {1, -1}, {0, 1}, {-1, -1}});
    p.Line({-1.4, 1}, {1.4, 1});
    p.Polyline({{-4, 3}, {-2, 3}, {-0.5, 0.5}});
}

void TriacBody(SymbolPen& p) {
    p.Line({0, -4}, {0, -2});
    p.Line({-2, -2}, {2, -2});
    p.Line({0, 4}, {0, 2});
    p.Line({-2, 2}, {2, 2});
    p.Line({-1, -2}, {-1, -1});
    p.Line({-2, -1}, {0, -1});
    p.Line({-2, -1}, {-1, 1});
    p.Line({0, -1}, {-1, 1});
    p.Line({-2, 1}, {0, 1});
    p.Line({-1, 1}, {-1, 2});
    p.Line({1, 2}, {1, 1});
    p.Line({0, 1}, {2, 1});
    p.Line({0, 1}, {1, -1});
    p.Line({2, 1}, {1, -1});
    p.Line({0, -1}, {2, -1});
    p.Line({1, -1}, {1, -2});
    p.Polyline({{-4, 3}, {-2.5, 3}, {-1.5, 0.5}});
}

void TransformerBody(SymbolPen& p) {
    p.Coil(-2, 1);
    p.Coil(2, -1);
    p.Line({-0.35, -2.5}, {-0.35, 2.5});
    p.Line({0.35, -2.5}, {0.35, 2.5});
    p.Line({-4, -2}, {-2, -2});
    p.Line({2, -2}, {4, -2});
    p.Line({-4, 2}, {-2, 2});
    p.Line({2, 2}, {4, 2});
}

void AntennaBody(SymbolPen& p) {
    p.Line({0, 4}, {0, -2});
    p.Line({0, 0}, {-2, -2});
    p.Line({0, 0}, {2, -2});
    p.Line({-2, -2}, {2, -2});
}

void FerriteBody(SymbolPen& p) {
    p.Arches();
    p.Line({-2, -1.6}, {2, -1.6});
    p.Line({-2, -2}, {2, -2});
}

void LedBody(SymbolPen& p) {
    DiodeTriangle(p);
    p.Arrow({0, -2}, {1, -3});
    p.Arrow({1, -1.8}, {2, -2.8});
}

void ZenerBody(SymbolPen& p) {
    DiodeTriangle(p);
    p.Line({1, -1.5}, {0.4, -1.5});
    p.Line({1, 1.5}, {1.6, 1.5});
}

void SwitchBody(SymbolPen& p) {
    p.Circle({-2, 0}, 0.18);
    p.Circle({2, 0}, 0.18);
    p.Line({-2, 0}, {1.5, -1.8});
}

void FuseBody(SymbolPen& p) {
    p.Rect({-2, -0.7}, {2, 0.7});
    p.Line({-2, 0}, {2, 0});
}

void CrystalBody(SymbolPen& p) {
    p.Rect({-0.8, -1.5}, {0.8, 1.5});
    p.Line({-1.4, -1.8}, {-1.4, 1.8});
    p.Line({1.4, -1.8}, {1.4, 1.8});
    p.Line({-2, 0}, {-1.4, 0});
    p.Line({1.4, 0}, {2, 0});
}

void OpAmpBody(SymbolPen& p) {
    p.Line({-2, -3}, {-2, 3});
    p.Line({-2, -3}, {2, 0});
    p.Line({-2, 3}, {2, 0});
    p.Line({2, 0}, {4, 0});
    p.Line({-4, -1}, {-2, -1});
    p.Line({-4, 1}, {-2, 1});
    p.Line({-1.7, -1}, {-0.9, -1});
    p.Line({-1.7, 1}, {-0.9, 1});
    p.Line({-1.3, 0.6}, {-1.3, 1.4});
}

void PolarizedCapacitorBody(SymbolPen& p) {
    CapacitorPlates(p);
    p.Line({-1.8, -2.2}, {-1, -2.2});
    p.Line({-1.4, -2.6}, {-1.4, -1.8});
}

void EarthGroundBody(SymbolPen& p) {
    p.Line({0, -4}, {0, 0});
    p.Line({-2, 0}, {2, 0});
    for (double x : {-1.5, 0.0, 1.5}) {
        p.Line({x, 0}, {x - 0.8, 1.2});
    }
}

// How each symbol is drawn, in catalog order: whether it stands on the common frame of two leads
// with end dots, whether its texts stand beside it even upright, and its own lines.
struct SymbolDrawing {
    uint32_t kind;
    bool twoLeadFrame;
    bool textsBeside;
    void (*body)(SymbolPen&);
};

constexpr SymbolDrawing kDrawings[] = {
    {kResistor, true, false, ResistorBody},
    {kCapacitor, true, false, CapacitorBody},
    {kCoil, true, false, CoilBody},
    {kDiode, true, false, DiodeBody},
    {kVoltageSource, true, false, VoltageSourceBody},
    {kGnd, false, true, GndBody},
    {kConnector2, false, false, Connector2Body},
    {kIc8, false, false, Ic8Body},
    {kVcc, false, false, VccBody},
    {kVdd, false, false, VddBody},
    {kPageIn, false, false, PageInBody},
    {kPageOut, false, false, PageOutBody},
    {kBjtNpn, false, false, BjtNpnBody},
    {kBjtPnp, false, false, BjtPnpBody},
    {kIgbt, false, false, IgbtBody},
    {kNmos, false, false, NmosBody},
    {kPmos, false, false, PmosBody},
    {kJfetN, false, false, JfetNBody},
    {kScr, false, false, ScrBody},
    {kTriac, false, false, TriacBody},
    {kTransformer, false, false, TransformerBody},
    {kAntenna, false, false, AntennaBody},
    {kFerrite, true, false, FerriteBody},
    {kLed, true, false, LedBody},
    {kZener, true, false, ZenerBody},
    {kSwitch, true, false, SwitchBody},
    {kFuse, true, false, FuseBody},
    {kCrystal, true, false, CrystalBody},
    {kOpAmp, false, false, OpAmpBody},
    {kPolarizedCapacitor, true, false, PolarizedCapacitorBody},
    {kEarthGround, false, false, EarthGroundBody},
};
static_assert(std::size(kDrawings) == kSymbolCount);

constexpr bool InCatalogOrder() {
    for (uint32_t i = 0; i < kSymbolCount; ++i) {
        if (kDrawings[i].kind != i)
            return false;
    }
    return true;
}
static_assert(InCatalogOrder());

}  // namespace

PixelPoint PageToPixel(const ViewTransform& view, double x, double y) {
    return {static_cast<int>(std::floor((x - view.originX) * view.scale + 0.5)),
            static_cast<int>(std::floor((y - view.originY) * view.scale + 0.5))};
}

bool TextsBesideSymbol(const SchematicObject& object) {
    return object.rotation % 2 == 1 ||
           (object.symbol < kSymbolCount && kDrawings[object.symbol].textsBeside);
}

TextFont SymbolFont(double scale) {
    return {std::max(1, static_cast<int>(scale * 1.2)), std::max(1, static_cast<int>(scale * 0.7))};
}

void DrawSymbol(Surface& dc, const ViewTransform& view, const SchematicObject& object) {
    const TextFont font = SymbolFont(view.scale);
    const Brush oldBrush = dc.CurrentBrush();
    dc.SelectBrush({BrushStyle::Hollow, {0, 0, 0}});
    const Color textColor = dc.CurrentPen().color;

    SymbolPen p(dc, view, object);
    if (IsKind(object, ObjectKind::Label)) {
        p.Polyline({{0, 0}, {0.35, -0.35}, {0.7, 0}, {0.35, 0.35}, {0, 0}});
        p.Text(1, -1.5, object.value, kValueUnits, font, textColor);
    } else {
        if (object.symbol < kSymbolCount) {  // an unknown symbol shows only its texts
            const SymbolDrawing& drawing = kDrawings[object.symbol];
            if (drawing.twoLeadFrame) {
                TwoLeadFrame(p);
            }
            drawing.body(p);
        }
        const bool beside = TextsBesideSymbol(object);
        p.Text(beside ? 3 : 0, beside ? -2 : -7.2, object.reference, kReferenceUnits, font,
               textColor);
        p.Text(beside ? 3 : 0, beside ? -0.5 : -5.7, object.value, kValueUnits, font, textColor);
    }
    dc.SelectBrush(oldBrush);
}

}  // namespace kes
