// The 31 built-in symbols as definitions, in the order of their numbers (the numbers that project
// files store). Each is written with a few helpers that expand the shapes the symbols share into
// plain primitives: the frame of two leads with end dots, arrows, the arches of coils. The
// helpers compute exactly the coordinates the symbols have always been drawn with, so that the
// drawing from these definitions lands on the same pixels. docs/symbols.md describes the form.
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"

namespace kes {
namespace {

constexpr double kPi = 3.14159265358979323846;

using P = SymbolPoint;

// |sin(j * pi / 16)| for j = 0..64: four arches of 16 segments each.
std::array<double, 65> ArchHeights() {
    // Index j is a step of one sixteenth along the axis. |sin| repeats every 16 steps, so h is 0
    // at j = 0, 16, 32, 48, 64 and 1 at j = 8, 24, 40, 56, giving four humps.
    std::array<double, 65> h{};
    for (int j = 0; j <= 64; ++j)
        h[size_t(j)] = std::fabs(std::sin(j * kPi / 16));
    return h;
}

// Pins at the end of a lead point into the body: the lead runs from the pin towards the centre.
PinDirection Inward(int32_t x, int32_t y) {
    // The larger coordinate decides the axis, and a tie goes to the horizontal: (-4, 0) gives
    // Right, (4, -3) gives Left, (0, -4) gives Down, (0, 4) gives Up.
    if (std::abs(x) >= std::abs(y))
        return x < 0 ? PinDirection::Right : PinDirection::Left;
    return y < 0 ? PinDirection::Down : PinDirection::Up;
}

// Builder for one SymbolDefinition: each call appends to d_ and returns *this so that calls chain.
// All graphics and pins go into the single unit the constructor creates, and Done moves the
// definition out.
class Symbol {
  public:
    Symbol(std::u16string name, std::u16string prefix, std::u16string value,
           SymbolRole role = SymbolRole::CircuitPart) {
        d_.name = std::move(name);
        d_.referencePrefix = std::move(prefix);
        d_.defaultValue = std::move(value);
        d_.role = role;
        // The one unit every builtin has; Add and Pin write into units[0] and depend on it
        // existing.
        d_.units.emplace_back();
    }

    Symbol& Line(P a, P b) { return Add(Graphic(GraphicType::Line, {a, b})); }
    Symbol& Polyline(std::initializer_list<P> points) {
        return Add(Graphic(GraphicType::Polyline, points));
    }
    Symbol& Rect(P a, P b) { return Add(Graphic(GraphicType::Rectangle, {a, b})); }
    Symbol& Circle(P c, double r) {
        SymbolGraphic g = Graphic(GraphicType::Circle, {c});
        g.radius = r;
        return Add(std::move(g));
    }
    Symbol& Sign(P c, double size, const char* sign) {
        SymbolGraphic g = Graphic(GraphicType::UprightSign, {c});
        g.size = size;
        g.text = sign;
        return Add(std::move(g));
    }
    // A line from a to b with a head of two strokes at b.
    Symbol& Arrow(P a, P b) {
        Line(a, b);
        double dx = b.x - a.x, dy = b.y - a.y;
        double length = std::sqrt(dx * dx + dy * dy);
        // u is the unit vector from a to b. The head's strokes run from b to points 0.7 back along
        // u and 0.35 to either side. For a = (1.4, 0), b = (0, 0): u = (-1, 0), m = (0.7, 0),
        // strokes to (0.7, 0.35) and (0.7, -0.35).
        double ux = dx / length, uy = dy / length;
        P m{b.x - 0.7 * ux, b.y - 0.7 * uy};
        Line(b, {m.x + 0.35 * uy, m.y - 0.35 * ux});
        return Line(b, {m.x - 0.35 * uy, m.y + 0.35 * ux});
    }
    // Four arches of height 1 above the x axis, from x = -2 to 2: one polyline of 64 segments.
    Symbol& Arches() {
        const auto h = ArchHeights();
        SymbolGraphic g = Graphic(GraphicType::Polyline, {});
        // Sixty-five points at x = j/16 - 2, with y negated so the arches rise towards -y; j = 8
        // gives (-1.5, -1).
        for (size_t j = 0; j <= 64; ++j)
            g.points.push_back({j / 16.0 - 2, -h[j]});
        return Add(std::move(g));
    }
    // Four arches along the y axis from y = -2 to 2, bulging towards +x (a = 1) or -x (a = -1).
    Symbol& Coil(double x0, double a) {
        const auto h = ArchHeights();
        SymbolGraphic g = Graphic(GraphicType::Polyline, {});
        // Coil(-2, 1) spans x = -2 to -1 and Coil(2, -1) spans 2 to 1: the same arches, turned
        // upright.
        for (size_t j = 0; j <= 64; ++j)
            g.points.push_back({x0 + a * h[j], j / 16.0 - 2});
        return Add(std::move(g));
    }
    // The common frame of the two-lead parts: leads from +-4 to +-2 with dots at their ends.
    Symbol& TwoLeadFrame() {
        Line({-4, 0}, {-2, 0});
        Line({2, 0}, {4, 0});
        Circle({-4, 0}, 0.12);
        return Circle({4, 0}, 0.12);
    }

    Symbol& Pin(const char* number, const char* name, int32_t x, int32_t y,
                PinType type = PinType::Passive) {
        // Inward derives the direction from the position, so a pin's direction follows where it
        // sits relative to the origin.
        d_.units[0].pins.push_back({number, name, type, x, y, Inward(x, y), 0, false});
        return *this;
    }
    // Pins 1 and 2 at the ends of the horizontal leads.
    Symbol& TwoPins(const char* name1 = "", const char* name2 = "",
                    PinType type = PinType::Passive) {
        Pin("1", name1, -4, 0, type);
        return Pin("2", name2, 4, 0, type);
    }

    // order lists, for each SPICE node in turn, the index of the pin that feeds it, or
    // kSpiceGroundNode in place of an index. The connector and antenna pass letter 0 with an empty
    // order and the PinNote rule.
    Symbol& Spice(char letter, std::vector<int> order, SpiceValueRule rule) {
        SpiceMapping s;
        s.letter = letter;
        s.pinOrder = std::move(order);
        s.valueRule = rule;
        d_.spice = std::move(s);
        return *this;
    }
    // Fixed, Model and Note write through d_.spice->, so each must follow a Spice call on the same
    // builder.
    Symbol& Fixed(double value) {
        d_.spice->fixedValue = value;
        return *this;
    }
    Symbol& Model(const char* name, const char* line, const char* type) {
        d_.spice->model = SpiceModelText{name, line, type};
        return *this;
    }
    Symbol& Note(const char* word) {
        d_.spice->note = word;
        return *this;
    }
    Symbol& NotInBom() {
        d_.inBom = false;
        return *this;
    }
    Symbol& BlankValueNet(const char* net) {
        d_.blankValueNet = net;
        return *this;
    }
    Symbol& Categories(std::initializer_list<std::u16string> names) {
        d_.categories.assign(names.begin(), names.end());
        return *this;
    }
    Symbol& Value(PartValueWords words) {
        d_.partValue = words;
        return *this;
    }
    Symbol& TextsBeside() {
        d_.textsBeside = true;
        return *this;
    }

    SymbolDefinition Done() { return std::move(d_); }

  private:
    // Starts a graphic of the given type with its points; callers that need radius, size or text
    // set them afterwards.
    static SymbolGraphic Graphic(GraphicType type, std::initializer_list<P> points) {
        SymbolGraphic g;
        g.type = type;
        g.points.assign(points.begin(), points.end());
        return g;
    }
    Symbol& Add(SymbolGraphic g) {
        d_.units[0].graphics.push_back(std::move(g));
        return *this;
    }
    SymbolDefinition d_;
};

using R = SpiceValueRule;
using T = PinType;

// The plates of both capacitors, with their leads.
Symbol& CapacitorPlates(Symbol& s) {
    // Two plates 1 apart at x = ±0.5, each 3 tall, with leads from the body's edges at ±2 in to
    // them.
    return s.Line({-2, 0}, {-0.5, 0})
        .Line({0.5, 0}, {2, 0})
        .Line({-0.5, -1.5}, {-0.5, 1.5})
        .Line({0.5, -1.5}, {0.5, 1.5});
}

Symbol& DiodeTriangle(Symbol& s) {
    // A triangle whose base is the bar at x = -1 and whose tip touches the bar at x = 1, with
    // leads filling the rest of -2..2. The LED and Zener add their marks on top of it.
    return s.Line({-2, 0}, {-1, 0})
        .Line({1, 0}, {2, 0})
        .Line({-1, -1.5}, {-1, 1.5})
        .Line({-1, -1.5}, {1, 0})
        .Line({-1, 1.5}, {1, 0})
        .Line({1, -1.5}, {1, 1.5});
}

// Collector and emitter legs with the base bar's connections, shared by the bipolar parts.
Symbol& BipolarLegs(Symbol& s) {
    // The legs run from the base bar at x = -1 out to (1, -4) and (1, 4), where GatedThree puts
    // pins 2 and 3.
    return s.Polyline({{-1, -0.8}, {1, -2}, {1, -4}}).Polyline({{-1, 0.8}, {1, 2}, {1, 4}});
}

Symbol& MosChannel(Symbol& s) {
    // A circle of radius 2.5 with legs from (1, ±4) in to the channel at x = 0. The JFET adds a
    // solid channel; the MOSFETs add a broken one.
    return s.Circle({0, 0}, 2.5)
        .Polyline({{1, -4}, {1, -1.5}, {0, -1.5}})
        .Polyline({{1, 4}, {1, 1.5}, {0, 1.5}});
}

// The MOSFET's gate, broken channel and body tie; only the arrow tells the polarities apart.
Symbol& MosfetFrame(Symbol& s) {
    return MosChannel(s)
        .Line({-4, 0}, {-1, 0})
        .Line({-1, -1.7}, {-1, 1.7})
        .Line({0, -1.7}, {0, -0.9})
        .Line({0, -0.4}, {0, 0.4})
        .Line({0, 0.9}, {0, 1.7})
        .Line({1, 0}, {1, 1.5});
}

Symbol& GatedThree(Symbol& s, const char* gate, const char* two, const char* three) {
    // Pin 1 sits on the left lead, and pins 2 and 3 on the top and bottom legs, matching
    // BipolarLegs and MosChannel. The parts that use this function therefore share one pin layout.
    return s.Pin("1", gate, -4, 0).Pin("2", two, 1, -4).Pin("3", three, 1, 4);
}

std::vector<SymbolDefinition> Build() {
    std::vector<SymbolDefinition> all;
    // The order of the add calls gives the symbol numbers, because FindSymbol indexes this vector
    // by number. A new symbol belongs at the end; reordering would change what stored numbers
    // mean.
    auto add = [&all](Symbol& s) { all.push_back(s.Done()); };

    {
        Symbol s(u"Resistor", u"R", u"");
        // Ten points zigzag between y = ±0.75 across the body from -2 to 2, joining the leads at
        // both ends.
        s.TwoLeadFrame()
            .Polyline({{-2, 0},
                       {-1.75, -0.75},
                       {-1.25, 0.75},
                       {-0.75, -0.75},
                       {-0.25, 0.75},
                       {0.25, -0.75},
                       {0.75, 0.75},
                       {1.25, -0.75},
                       {1.75, 0.75},
                       {2, 0}})
            .TwoPins()
            .Spice('R', {0, 1}, R::Ohms)
            .Value(PartValueWords::Ohms);
        add(s);
    }
    {
        Symbol s(u"Capacitor", u"C", u"");
        CapacitorPlates(s.TwoLeadFrame())
            .TwoPins()
            .Spice('C', {0, 1}, R::Farads)
            .Value(PartValueWords::Farads);
        add(s);
    }
    {
        Symbol s(u"Coil / inductor", u"L", u"");
        s.TwoLeadFrame()
            .Arches()
            .TwoPins()
            .Spice('L', {0, 1}, R::Henries)
            .Categories({u"Inductor"})
            .Value(PartValueWords::Henries);
        add(s);
    }
    {
        // The model has the junction capacitance and series resistance of a small signal diode:
        // a junction without capacitance switches in no time, and a rectifier's time step
        // shrinks to nothing at each turn.
        Symbol s(u"Diode", u"D", u"");
        // Model's name argument is the name its .model line defines (KES_D here), and the last
        // argument repeats the line's model type.
        DiodeTriangle(s.TwoLeadFrame())
            .TwoPins("anode", "cathode")
            .Spice('D', {0, 1}, R::Model)
            .Model("KES_D", ".model KES_D D(IS=1e-14 N=1 RS=0.1 CJO=4p)", "D");
        add(s);
    }
    {
        // Sign puts + on the pin-1 side and - on the pin-2 side, matching the names TwoPins gives.
        Symbol s(u"Voltage source", u"V", u"");
        // The pins hold a voltage between them, so two sources in parallel fight as outputs do.
        s.TwoLeadFrame()
            .Circle({0, 0}, 2)
            .Sign({-0.9, 0}, 0.4, "+")
            .Sign({0.9, 0}, 0.4, "-")
            .TwoPins("+", "-", T::PowerOutput)
            .Spice('V', {0, 1}, R::SourceTerms);
        add(s);
    }
    {
        Symbol s(u"GND", u"GND", u"", SymbolRole::Ground);
        // Built upright, with the pin on top at (0, -4) and three shrinking bars below. With no
        // TwoLeadFrame, the lead and its end dot are drawn here by hand.
        s.Line({0, -4}, {0, 0})
            .Circle({0, -4}, 0.12)
            .Line({-2, 0}, {2, 0})
            .Line({-1.3, 0.7}, {1.3, 0.7})
            .Line({-0.6, 1.4}, {0.6, 1.4})
            .Pin("1", "", 0, -4, T::PowerInput)
            .NotInBom()
            .BlankValueNet("GND")
            .TextsBeside();
        add(s);
    }
    {
        Symbol s(u"2-pin connector", u"J", u"", SymbolRole::Connector);
        // A closed five-point outline. Each contact gets a lead from its pin at x = -4 to a ring
        // at x = 0.
        s.Polyline({{-1, -2}, {2, -2}, {2, 2}, {-1, 2}, {-1, -2}});
        for (double y : {-1.0, 1.0}) {
            s.Line({-4, y}, {0, y}).Circle({0, y}, 0.25).Circle({-4, y}, 0.12);
        }
        s.Pin("1", "", -4, -1)
            .Pin("2", "", -4, 1)
            .Spice(0, {}, R::PinNote)
            .Note("connector")
            .Categories({u"Test point"});
        add(s);
    }
    {
        Symbol s(u"IC (8-pin)", u"U", u"IC");
        s.Rect({-2, -4}, {2, 4});
        // Four leads per side at y = -3, -1, 1, 3, matching the pin positions below. The small
        // circle near pin 1 marks that pin.
        for (double y : {-3.0, -1.0, 1.0, 3.0}) {
            s.Line({-4, y}, {-2, y}).Line({2, y}, {4, y});
        }
        // Numbered as the package is seen from above: down the left side, then up the right.
        s.Circle({-1.2, -3}, 0.22)
            .Pin("1", "", -4, -3)
            .Pin("2", "", -4, -1)
            .Pin("3", "", -4, 1)
            .Pin("4", "", -4, 3)
            .Pin("5", "", 4, 3)
            .Pin("6", "", 4, 1)
            .Pin("7", "", 4, -1)
            .Pin("8", "", 4, -3)
            .Categories({u"IC", u"Regulator"});
        add(s);
    }
    {
        Symbol s(u"VCC", u"PWR", u"VCC", SymbolRole::Power);
        // Pin at the bottom (0, 4) and a lead up to a bar at y = -1. VDD below differs only in
        // drawing a triangle instead of the bar.
        s.Line({0, 4}, {0, -1})
            .Line({-1.6, -1}, {1.6, -1})
            .Pin("1", "", 0, 4, T::PowerInput)
            .NotInBom()
            .BlankValueNet("VCC");
        add(s);
    }
    {
        Symbol s(u"VDD", u"PWR", u"VDD", SymbolRole::Power);
        s.Line({0, 4}, {0, -1})
            .Polyline({{-1.4, 0}, {0, -2}, {1.4, 0}, {-1.4, 0}})
            .Pin("1", "", 0, 4, T::PowerInput)
            .NotInBom()
            .BlankValueNet("VDD");
        add(s);
    }
    {
        Symbol s(u"Page connector IN", u"IN", u"IN", SymbolRole::PageLink);
        // Both page connectors point towards +x: IN has its pin on the right at (4, 0), OUT on the
        // left at (-4, 0).
        s.Polyline({{-3, -1}, {1, -1}, {2, 0}, {1, 1}, {-3, 1}, {-3, -1}})
            .Line({2, 0}, {4, 0})
            .Pin("1", "", 4, 0)
            .NotInBom();
        add(s);
    }
    {
        Symbol s(u"Page connector OUT", u"OUT", u"OUT", SymbolRole::PageLink);
        s.Line({-4, 0}, {-2, 0})
            .Polyline({{-2, -1}, {2, -1}, {3, 0}, {2, 1}, {-2, 1}, {-2, -1}})
            .Pin("1", "", -4, 0)
            .NotInBom();
        add(s);
    }
    // One pass per polarity: the two symbols differ only in name, value, arrow direction and
    // model. The arrow on the emitter leg points outward for NPN and inward for PNP.
    for (const bool npn : {true, false}) {
        Symbol s(npn ? u"BJT NPN" : u"BJT PNP", u"Q", npn ? u"NPN" : u"PNP");
        s.Circle({0, 0}, 2.5).Line({-4, 0}, {-1, 0}).Line({-1, -1.5}, {-1, 1.5});
        BipolarLegs(s);
        if (npn) {
            s.Arrow({-0.4, 1.16}, {0.8, 1.9});
        } else {
            s.Arrow({0.8, 1.9}, {-0.4, 1.16});
        }
        // SPICE takes a bipolar's nodes as collector, base, emitter, so pin indexes 1, 0, 2
        // reorder the base-first pins.
        GatedThree(s, "base", "collector", "emitter").Spice('Q', {1, 0, 2}, R::Model);
        if (npn) {
            s.Model("KES_NPN", ".model KES_NPN NPN(IS=1e-14 BF=100)", "NPN");
        } else {
            s.Model("KES_PNP", ".model KES_PNP PNP(IS=1e-14 BF=100)", "PNP");
        }
        add(s);
    }
    {
        // The bipolar drawing with a second gate bar at x = -1.6 and the NPN arrow. Spice is never
        // called, so it has no SPICE mapping, and neither do the SCR and triac.
        Symbol s(u"IGBT", u"Q", u"IGBT");
        s.Circle({0, 0}, 2.5)
            .Line({-4, 0}, {-1.6, 0})
            .Line({-1, -1.5}, {-1, 1.5})
            .Line({-1.6, -1.5}, {-1.6, 1.5});
        BipolarLegs(s).Arrow({-0.4, 1.16}, {0.8, 1.9});
        GatedThree(s, "gate", "", "");
        add(s);
    }
    for (const bool nChannel : {true, false}) {
        Symbol s(nChannel ? u"FET N-MOS" : u"FET P-MOS", u"Q", nChannel ? u"NMOS" : u"PMOS");
        MosfetFrame(s);
        // The arrow on the body tie points towards the channel for N and away from it for P. The
        // nodes are drain, gate, source, body, which is pin indexes 1, 0, 2, 2.
        if (nChannel) {
            s.Arrow({1.4, 0}, {0, 0});
        } else {
            s.Arrow({0, 0}, {1.4, 0});
        }
        // The body is tied to the source.
        GatedThree(s, "gate", "drain", "source").Spice('M', {1, 0, 2, 2}, R::Model);
        if (nChannel) {
            s.Model("KES_NMOS", ".model KES_NMOS NMOS(LEVEL=1 VTO=2 KP=0.05)", "NMOS");
        } else {
            s.Model("KES_PMOS", ".model KES_PMOS PMOS(LEVEL=1 VTO=-2 KP=0.05)", "PMOS");
        }
        add(s);
    }
    {
        Symbol s(u"JFET N-channel", u"Q", u"JFET");
        // A solid channel line replaces the MOSFET's broken one, and the gate lead itself is the
        // arrow, ending at the channel.
        MosChannel(s).Line({0, -1.7}, {0, 1.7}).Arrow({-4, 0}, {0, 0});
        GatedThree(s, "gate", "", "")
            .Spice('J', {1, 0, 2}, R::Model)
            .Model("KES_NJF", ".model KES_NJF NJF(VTO=-2 BETA=1m)", "NJF");
        add(s);
    }
    {
        Symbol s(u"SCR", u"Q", u"SCR");
        // A vertical body with pin 1 on top and pin 2 at the bottom. The gate lead bends from pin
        // 3 at (-4, 3) up towards the triangle's tip.
        s.Line({0, -4}, {0, -1})
            .Line({0, 1}, {0, 4})
            .Polyline({{-1, -1}, {1, -1}, {0, 1}, {-1, -1}})
            .Line({-1.4, 1}, {1.4, 1})
            .Polyline({{-4, 3}, {-2, 3}, {-0.5, 0.5}})
            .Pin("1", "anode", 0, -4)
            .Pin("2", "cathode", 0, 4)
            .Pin("3", "gate", -4, 3);
        add(s);
    }
    {
        Symbol s(u"Triac", u"Q", u"TRIAC");
        // Two triangles pointing opposite ways between the bars at y = ±2: one has its tip at (-1,
        // 1), the other at (1, -1).
        s.Line({0, -4}, {0, -2})
            .Line({-2, -2}, {2, -2})
            .Line({0, 4}, {0, 2})
            .Line({-2, 2}, {2, 2})
            .Line({-1, -2}, {-1, -1})
            .Line({-2, -1}, {0, -1})
            .Line({-2, -1}, {-1, 1})
            .Line({0, -1}, {-1, 1})
            .Line({-2, 1}, {0, 1})
            .Line({-1, 1}, {-1, 2})
            .Line({1, 2}, {1, 1})
            .Line({0, 1}, {2, 1})
            .Line({0, 1}, {1, -1})
            .Line({2, 1}, {1, -1})
            .Line({0, -1}, {2, -1})
            .Line({1, -1}, {1, -2})
            .Polyline({{-4, 3}, {-2.5, 3}, {-1.5, 0.5}})
            .Pin("1", "", 0, -4)
            .Pin("2", "", 0, 4)
            .Pin("3", "gate", -4, 3);
        add(s);
    }
    {
        // Primary 1 and 2, secondary 3 and 4, the windings' dots at 1 and 3.
        Symbol s(u"Transformer", u"T", u"TRANSFORMER");
        // The coils at x = -2 and 2 bulge towards each other, with two bars between them, and each
        // coil end gets a lead out to its pin.
        s.Coil(-2, 1)
            .Coil(2, -1)
            .Line({-0.35, -2.5}, {-0.35, 2.5})
            .Line({0.35, -2.5}, {0.35, 2.5})
            .Line({-4, -2}, {-2, -2})
            .Line({2, -2}, {4, -2})
            .Line({-4, 2}, {-2, 2})
            .Line({2, 2}, {4, 2})
            .Pin("1", "", -4, -2)
            .Pin("2", "", -4, 2)
            .Pin("3", "", 4, -2)
            .Pin("4", "", 4, 2)
            .Spice('X', {0, 1, 2, 3}, R::TurnsRatio);
        add(s);
    }
    {
        Symbol s(u"Antenna", u"A", u"ANTENNA");
        // A mast from the pin at (0, 4) up to y = -2, with an inverted triangle from (0, 0) to the
        // top bar.
        s.Line({0, 4}, {0, -2})
            .Line({0, 0}, {-2, -2})
            .Line({0, 0}, {2, -2})
            .Line({-2, -2}, {2, -2})
            .Pin("1", "", 0, 4)
            .Spice(0, {}, R::PinNote)
            .Note("antenna")
            .NotInBom();
        add(s);
    }
    {
        // A bead is labelled with its impedance, and simulated as an inductance.
        Symbol s(u"Ferrite loop", u"L", u"FERRITE");
        // The inductor's arches with two bars above them, at y = -1.6 and -2.
        s.TwoLeadFrame()
            .Arches()
            .Line({-2, -1.6}, {2, -1.6})
            .Line({-2, -2}, {2, -2})
            .TwoPins()
            .Spice('L', {0, 1}, R::Henries)
            .Categories({u"Ferrite"})
            .Value(PartValueWords::Ohms);
        add(s);
    }
    {
        Symbol s(u"LED", u"D", u"LED");
        // Two arrows pointing away from the body, above the diode.
        DiodeTriangle(s.TwoLeadFrame())
            .Arrow({0, -2}, {1, -3})
            .Arrow({1, -1.8}, {2, -2.8})
            .TwoPins("anode", "cathode")
            .Spice('D', {0, 1}, R::Model)
            .Model("KES_LED", ".model KES_LED D(IS=1e-22 N=1.5 RS=5)", "D");
        add(s);
    }
    {
        Symbol s(u"Zener diode", u"D", u"ZENER");
        // Short strokes bend the cathode bar's ends in opposite directions. Unlike the plain diode
        // it gets no Model: the rule is ZenerVoltage and the value is read in volts.
        DiodeTriangle(s.TwoLeadFrame())
            .Line({1, -1.5}, {0.4, -1.5})
            .Line({1, 1.5}, {1.6, 1.5})
            .TwoPins("anode", "cathode")
            .Spice('D', {0, 1}, R::ZenerVoltage)
            .Value(PartValueWords::Volts);
        add(s);
    }
    {
        // Closed, a small resistance; open, no element.
        Symbol s(u"Switch", u"SW", u"");
        // The blade stops short of the right contact's ring, so the symbol is drawn open.
        s.TwoLeadFrame()
            .Circle({-2, 0}, 0.18)
            .Circle({2, 0}, 0.18)
            .Line({-2, 0}, {1.5, -1.8})
            .TwoPins()
            .Spice('R', {0, 1}, R::SwitchState)
            .Fixed(0.001);
        add(s);
    }
    {
        // A small resistance: its value is its rating.
        Symbol s(u"Fuse", u"F", u"");
        // Fixed sets 0.01 as the resistance, while the value words are amperes.
        s.TwoLeadFrame()
            .Rect({-2, -0.7}, {2, 0.7})
            .Line({-2, 0}, {2, 0})
            .TwoPins()
            .Spice('R', {0, 1}, R::Fixed)
            .Fixed(0.01)
            .Value(PartValueWords::Amperes);
        add(s);
    }
    {
        Symbol s(u"Crystal", u"Y", u"");
        // A rectangle between two plates, each plate joined to its lead.
        s.TwoLeadFrame()
            .Rect({-0.8, -1.5}, {0.8, 1.5})
            .Line({-1.4, -1.8}, {-1.4, 1.8})
            .Line({1.4, -1.8}, {1.4, 1.8})
            .Line({-2, 0}, {-1.4, 0})
            .Line({1.4, 0}, {2, 0})
            .TwoPins()
            .Spice('X', {0, 1}, R::Frequency)
            .Value(PartValueWords::Hertz);
        add(s);
    }
    {
        // An ideal gain block from the inputs' difference to the output.
        Symbol s(u"Op amp", u"U", u"OP AMP");
        // E takes its nodes as the output pin, kSpiceGroundNode, then pins 1 and 0 as the
        // controlling pair. The output therefore follows the non-inverting input minus the
        // inverting one, times the 1e6 from Fixed.
        s.Line({-2, -3}, {-2, 3})
            .Line({-2, -3}, {2, 0})
            .Line({-2, 3}, {2, 0})
            .Line({2, 0}, {4, 0})
            .Line({-4, -1}, {-2, -1})
            .Line({-4, 1}, {-2, 1})
            .Line({-1.7, -1}, {-0.9, -1})
            .Line({-1.7, 1}, {-0.9, 1})
            .Line({-1.3, 0.6}, {-1.3, 1.4})
            .Pin("1", "inverting input", -4, -1, T::Input)
            .Pin("2", "non-inverting input", -4, 1, T::Input)
            .Pin("3", "output", 4, 0, T::Output)
            .Spice('E', {2, kSpiceGroundNode, 1, 0}, R::Fixed)
            .Fixed(1e6);
        add(s);
    }
    {
        Symbol s(u"Polarized capacitor", u"C", u"");
        // The capacitor, plus a small + above the pin-1 side, the pin that TwoPins names +.
        CapacitorPlates(s.TwoLeadFrame())
            .Line({-1.8, -2.2}, {-1, -2.2})
            .Line({-1.4, -2.6}, {-1.4, -1.8})
            .TwoPins("+", "-")
            .Spice('C', {0, 1}, R::Farads)
            .Value(PartValueWords::Farads);
        add(s);
    }
    {
        Symbol s(u"Earth ground", u"GND", u"", SymbolRole::Ground);
        // Three slanted strokes hang below the bar, at x = -1.5, 0 and 1.5.
        s.Line({0, -4}, {0, 0}).Line({-2, 0}, {2, 0});
        for (double x : {-1.5, 0.0, 1.5}) {
            s.Line({x, 0}, {x - 0.8, 1.2});
        }
        // Earth lugs are parts of the database under this category; they are drawn with this
        // symbol even though it names a net.
        s.Pin("1", "", 0, -4, T::PowerInput)
            .NotInBom()
            .BlankValueNet("GND")
            .Categories({u"Earth ground"});
        add(s);
    }
    return all;
}

const std::vector<SymbolDefinition>& Builtins() {
    // A function-local static: Build runs once, on the first call, and later calls share the same
    // vector.
    static const std::vector<SymbolDefinition> all = Build();
    return all;
}

}  // namespace

// Null when a definition has no unit; every builtin gets one from the Symbol constructor.
const SymbolUnit* FirstUnit(const SymbolDefinition& d) {
    return d.units.empty() ? nullptr : &d.units.front();
}

const SymbolDefinition* FindSymbol(uint32_t symbol) {
    const auto& all = Builtins();
    // Any number at or past the end gives null.
    return symbol < all.size() ? &all[symbol] : nullptr;
}

SymbolRole RoleOf(uint32_t symbol) {
    const SymbolDefinition* d = FindSymbol(symbol);
    // Numbers with no symbol count as Graphic.
    return d != nullptr ? d->role : SymbolRole::Graphic;
}

}  // namespace kes
