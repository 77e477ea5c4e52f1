// A symbol as data: what it is called, what it stands for in the circuit, how it is drawn, where
// its pins are and how the netlist and the bill of materials treat it. The built-in symbols are
// definitions of this form (builtin_symbols.cpp), and every feature that needs to know what a
// symbol means reads its definition instead of naming symbols.
//
// The record is shaped after the parts database's symbol tables so that a library symbol can be
// read into it: units numbered from 1 with 0 for what all units share, body styles likewise,
// primitives in drawing order with two points and two text arguments, pins with a number as text,
// an electrical type, a length and a direction. Coordinates are in grid units; `yAxis` says which
// way y grows in the source, and the drawing turns an upward axis to the screen's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// What a symbol is in the circuit. Power, ground and page links name nets and are no parts;
// connectors and circuit parts are parts; a graphic draws only.
enum class SymbolRole : uint8_t { CircuitPart, Power, Ground, PageLink, Connector, Graphic };

enum class PinType : uint8_t {
    Passive,
    Input,
    Output,
    Bidirectional,
    TriState,
    PowerInput,
    PowerOutput,
    OpenCollector,
    OpenEmitter,
    NotConnected,
    Unspecified,
};

// The way a pin's lead runs from its connection point towards the body, on the screen before
// the component is turned.
enum class PinDirection : uint8_t { Right, Up, Left, Down };

enum class GraphicType : uint8_t {
    Line,       // points[0] to points[1]
    Polyline,   // points[0] to points[1] to ... ; a closed outline repeats its first point
    Rectangle,  // corners points[0] and points[1]
    Circle,     // centre points[0], radius
    // centre points[0], radius, from startDegrees to endDegrees anticlockwise as seen (0 to the
    // right, 90 up on the screen, whichever way the y axis of the definition grows)
    Arc,
    Text,  // text at points[0], its characters `size` grid units high
    // A plus or minus sign ("+" or "-" in text) whose centre points[0] turns with the symbol while
    // the sign stays upright on the screen, `size` grid units from its centre to each end (at
    // least one pixel): the polarity marks of a source stay readable in every rotation.
    UprightSign,
};

enum class Fill : uint8_t { None, Outline, Background };

struct SymbolPoint {
    double x, y;
};

struct SymbolGraphic {
    GraphicType type = GraphicType::Line;
    std::vector<SymbolPoint> points;
    double radius = 0;
    double startDegrees = 0, endDegrees = 0;
    double size = 0;
    std::string text;        // UTF-8
    double strokeWidth = 0;  // grid units; 0 draws with the pen of the drawing
    Fill fill = Fill::None;  // Outline: the pen's colour; Background: the paper's
};

struct PinDefinition {
    std::string number;  // "1", "A3", ...
    std::string name;    // "base", "+", or empty
    PinType type = PinType::Passive;
    int32_t x = 0, y = 0;  // the connection point
    PinDirection direction = PinDirection::Right;
    // The lead drawn from the connection point along `direction`; 0 where the symbol's graphics
    // draw the lead (all built-in symbols).
    double length = 0;
    bool hidden = false;
};

struct SymbolUnit {
    uint32_t unitIndex = 1;  // 1, 2, ...; 0 for what every unit shows
    uint32_t bodyStyle = 1;  // 1 normal, 2 the alternative body; 0 for both
    std::string name;        // UTF-8, may be empty
    std::vector<SymbolGraphic> graphics;
    std::vector<PinDefinition> pins;
};

// How the value of a component is read for its SPICE element; each rule is written once in the
// SPICE writer, whatever symbols use it.
enum class SpiceValueRule : uint8_t {
    Ohms,          // a resistance; a bare number is ohms
    Farads,        // a capacitance, with its unit or prefix
    Henries,       // an inductance, with its unit or prefix
    Fixed,         // the value is a label; the element takes fixedValue
    SwitchState,   // OPEN or CLOSED (ON, OFF): a small resistance or no element at all
    Model,         // the value is a label; the element names its model
    ZenerVoltage,  // the breakdown voltage, for a model made for it
    SourceTerms,   // a source's value: DC, AC, or a waveform
    TurnsRatio,    // a transformer's ratio such as 1:10, as a subcircuit
    Frequency,     // a crystal's frequency, as a subcircuit
    PinNote,       // no element: a comment names the pins' nets
};

// The SPICE node of the ground net, where an element's pin order names it.
inline constexpr int kSpiceGroundNode = -1;

struct SpiceModelText {
    std::string name;  // as the element names it
    std::string line;  // the .model line
    std::string type;  // the type a component's own model must have to take its place
};

struct SpiceMapping {
    char letter = 0;  // the element letter; 0 where there is no element (PinNote)
    // The element's nodes in order, as indices into the unit's pins, kSpiceGroundNode for ground.
    std::vector<int> pinOrder;
    SpiceValueRule valueRule = SpiceValueRule::Model;
    double fixedValue = 0;                // Fixed, and the closed switch's resistance
    std::optional<SpiceModelText> model;  // Model: the default model
    std::string note;                     // PinNote: what the comment calls the part
};

// The words of a parts database's generic name that give a new component its value.
enum class PartValueWords : uint8_t { None, Ohms, Farads, Henries, Volts, Amperes, Hertz };

// Which way y grows in the definition's coordinates.
enum class YAxis : uint8_t { Down, Up };

struct SymbolDefinition {
    std::u16string name;             // shown in the palette and dialogs; a category's name
    std::u16string referencePrefix;  // "R", "Q", ...
    std::u16string defaultValue;     // the palette's value for a new component
    SymbolRole role = SymbolRole::CircuitPart;
    std::vector<SymbolUnit> units;
    bool inBom = true;
    std::optional<SpiceMapping> spice;  // none: no SPICE element
    // Power symbols: the net named when the value is blank (ground: the ground net).
    std::string blankValueNet;
    // Parts database categories drawn with this symbol besides its own name (a symbol that names
    // a net is placed for these only).
    std::vector<std::u16string> categories;
    PartValueWords partValue = PartValueWords::None;
    bool textsBeside = false;  // reference and value to the right even when upright
    YAxis yAxis = YAxis::Down;
};

// Power, ground and page links name nets instead of being parts of the circuit.
inline bool NamesNet(const SymbolDefinition& d) {
    return d.role == SymbolRole::Power || d.role == SymbolRole::Ground ||
           d.role == SymbolRole::PageLink;
}

// The unit drawn and connected for a component (components have one unit today).
const SymbolUnit* FirstUnit(const SymbolDefinition& d);

// The definition of a component's symbol; nullptr for a number no definition has.
const SymbolDefinition* FindSymbol(uint32_t symbol);

// The role of a component's symbol; a number without a definition only draws its texts: Graphic.
SymbolRole RoleOf(uint32_t symbol);

}  // namespace kes
