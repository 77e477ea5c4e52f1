#include "netlist/spice_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <unordered_map>

#include "netlist/names.h"
#include "netlist/value.h"
#include "platform/platform.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"

namespace kes {
namespace {

using netlist::NameRules;

// SPICE names: letters, digits and '_' only (SPICE splits lines on much else, and '-' would read
// as a minus in an expression naming the node). Case does not count.
bool SpiceKeeps(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The models the elements name are their symbols' default models, written only when used.
// The Zener's model is made for its breakdown voltage, the value of the component: one model
// for each voltage, named by it (KES_ZENER_3V3). A Zener with no value, or its symbol's own
// "ZENER", breaks down at 5.1 V.
constexpr const char* kZenerModelName = "KES_ZENER_";
constexpr const char* kZenerParameters = "IS=1e-14 N=1 RS=0.5 IBV=1m";
constexpr double kZenerDefaultVolts = 5.1;
// Fixed parts of the element models (a fuse's, a closed switch's and the op amp's numbers are
// their symbols'): the transformer two inductors coupled almost perfectly, each with the resistance
// of its winding (the secondary's scaled by the square of the ratio, as the primary sees it;
// without it a source's DC, or a rectifier's pulses, meet a loop of nothing but inductance), the
// crystal its motional arm beside its holder's capacitance.
constexpr double kTransformerPrimaryHenry = 0.01;
constexpr double kTransformerPrimaryOhms = 0.1;
constexpr const char* kTransformerCoupling = "0.999";
constexpr double kCrystalMotionalOhms = 50;
constexpr double kCrystalMotionalFarad = 10e-15;
constexpr double kCrystalShuntFarad = 5e-12;

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

std::string Quoted(std::string_view s) {
    std::string out = "\"";
    out += netlist::CommentText(s);
    out += '"';
    return out;
}

// ---- source terms ----------------------------------------------------------------------------

struct Token {
    std::string word;               // a number or a keyword
    bool function = false;          // word(args)
    std::vector<std::string> args;  // of a function
};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Splits terms into words and functions "NAME(a b, c)"; false for an unclosed parenthesis or
// one that follows no name.
bool Tokenize(std::string_view s, std::vector<Token>& tokens) {
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        Token token;
        while (i < s.size() && s[i] != ' ' && s[i] != '(' && s[i] != ')') {
            token.word += s[i++];
        }
        size_t j = i;
        while (j < s.size() && s[j] == ' ') {
            ++j;
        }
        if (j < s.size() && s[j] == '(') {
            if (token.word.empty() || !IsLetter(token.word[0])) {
                return false;
            }
            const size_t close = s.find(')', j);
            if (close == std::string_view::npos) {
                return false;
            }
            std::string arg;
            for (size_t k = j + 1; k <= close; ++k) {
                const char c = s[k];
                if (c == ' ' || c == ',' || c == ')') {
                    if (!arg.empty()) {
                        token.args.push_back(arg);
                    }
                    arg.clear();
                } else if (c == '(') {
                    return false;
                } else {
                    arg += c;
                }
            }
            token.function = true;
            i = close + 1;
        } else if (token.word.empty()) {
            return false;  // a ')' of its own
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

bool SourceNumber(const std::string& text, bool inFunction, std::string& out) {
    Quantity q;
    if (!ReadValue(text, q)) {
        return false;
    }
    const bool fits = q.unit == ValueUnit::None || q.unit == ValueUnit::Volt ||
                      (inFunction && (q.unit == ValueUnit::Second || q.unit == ValueUnit::Hertz));
    if (!fits) {
        return false;
    }
    out = SpiceNumber(q.value);
    return true;
}

struct SourceFunction {
    const char* name;
    size_t minArgs, maxArgs;
    bool pairs;  // PWL: time-value pairs
};
constexpr SourceFunction kFunctions[] = {
    {"PULSE", 2, 8, false}, {"SIN", 2, 6, false},  {"EXP", 2, 6, false},
    {"PWL", 2, 64, true},   {"SFFM", 2, 5, false},
};

bool IsNumberToken(const Token& t) {
    Quantity q;
    return !t.function && ReadValue(t.word, q);
}

}  // namespace

bool SpiceSourceTerms(std::string_view value, std::string& terms, std::string& reason) {
    terms.clear();
    if (value.find_first_not_of(' ') == std::string_view::npos) {
        reason = "it has no value (a DC voltage such as 5V, or source terms such as DC 5 AC 1)";
        return false;
    }
    std::string number;
    if (SourceNumber(std::string(value), false, number)) {
        terms = "DC " + number;
        return true;
    }
    std::vector<Token> tokens;
    if (!Tokenize(value, tokens)) {
        reason = "its value " + Quoted(value) + " has unbalanced parentheses";
        return false;
    }
    bool dc = false, ac = false, transient = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const std::string word = Upper(t.word);
        auto add = [&terms](const std::string& text) {
            terms += (terms.empty() ? "" : " ") + text;
        };
        if (!t.function && i == 0 && SourceNumber(t.word, false, number)) {
            add("DC " + number);  // a leading value is the DC value, as SPICE reads it
            dc = true;
        } else if (!t.function && word == "DC") {
            if (dc || i + 1 >= tokens.size() || tokens[i + 1].function ||
                !SourceNumber(tokens[i + 1].word, false, number)) {
                reason = "DC in " + Quoted(value) + " takes one voltage, once";
                return false;
            }
            add("DC " + number);
            dc = true;
            ++i;
        } else if (!t.function && word == "AC") {
            if (ac || i + 1 >= tokens.size() || tokens[i + 1].function ||
                !SourceNumber(tokens[i + 1].word, false, number)) {
                reason = "AC in " + Quoted(value) + " takes a magnitude (and a phase), once";
                return false;
            }
            add("AC " + number);
            ac = true;
            ++i;
            if (i + 1 < tokens.size() && IsNumberToken(tokens[i + 1])) {
                if (!SourceNumber(tokens[i + 1].word, false, number)) {
                    reason = "the AC phase in " + Quoted(value) + " is not a number";
                    return false;
                }
                add(number);
                ++i;
            }
        } else if (t.function) {
            const SourceFunction* f = nullptr;
            for (const SourceFunction& candidate : kFunctions) {
                f = word == candidate.name ? &candidate : f;
            }
            if (f == nullptr) {
                reason = Quoted(t.word) + " in " + Quoted(value) +
                         " is not a source function (PULSE, SIN, EXP, PWL, SFFM)";
                return false;
            }
            if (transient) {
                reason = Quoted(value) + " has more than one source function";
                return false;
            }
            if (t.args.size() < f->minArgs || t.args.size() > f->maxArgs ||
                (f->pairs && t.args.size() % 2 != 0)) {
                reason = std::string(f->name) + " in " + Quoted(value) + " takes " +
                         (f->pairs ? "time-value pairs"
                                   : "from " + std::to_string(f->minArgs) + " to " +
                                         std::to_string(f->maxArgs) + " values");
                return false;
            }
            std::string call = std::string(f->name) + "(";
            for (size_t a = 0; a < t.args.size(); ++a) {
                if (!SourceNumber(t.args[a], true, number)) {
                    reason = Quoted(t.args[a]) + " in " + Quoted(value) + " is not a number";
                    return false;
                }
                call += (a ? " " : "") + number;
            }
            add(call + ")");
            transient = true;
        } else {
            reason = Quoted(t.word) + " in " + Quoted(value) +
                     " is neither a voltage nor a source term (DC, AC, PULSE, SIN, EXP, PWL, SFFM)";
            return false;
        }
    }
    return true;
}

namespace {

// The Zener's breakdown voltage from its value ("3V3", "5.1V", "12"), or false with the reason.
bool ZenerVolts(const std::string& value, double& volts, std::string& reason) {
    const std::string word = platform::AsciiLower(value);
    if (word.find_first_not_of(' ') == std::string::npos || word == "zener") {
        volts = kZenerDefaultVolts;
        return true;
    }
    Quantity q;
    if (!ReadValue(value, q) || (q.unit != ValueUnit::None && q.unit != ValueUnit::Volt) ||
        q.value <= 0) {
        reason =
            "a Zener's value is its breakdown voltage, such as 3V3 or 12V, not " + Quoted(value);
        return false;
    }
    volts = q.value;
    return true;
}

// The model a diode or transistor element ends with: one of the fixed models, or the Zener's.
struct ElementModel {
    std::string name;
    std::string line;
    std::string type;  // the type a component's own .model must have to take its place
};

ElementModel FixedModel(const SpiceModelText& m) {
    return {m.name, m.line, m.type};
}

ElementModel ZenerModel(double volts) {
    // 3.3 -> 3V3, 12 -> 12V: the voltage as the parts are marked, in letters SPICE keeps.
    std::string mark = SpiceNumber(volts);
    const size_t point = mark.find('.');
    if (point == std::string::npos) {
        mark += 'V';
    } else {
        mark[point] = 'V';
    }
    for (char& c : mark) {
        c = SpiceKeeps(static_cast<unsigned char>(c)) ? c : '_';
    }
    const std::string name = kZenerModelName + mark;
    return {name, ".model " + name + " D(" + kZenerParameters + " BV=" + SpiceNumber(volts) + ")",
            "D"};
}

// What one component becomes.
struct Element {
    const ComponentNets* nets = nullptr;
    std::vector<std::string> lines;  // with "@0", "@1"... standing for the element names below
    std::vector<std::string> names;  // the element names it wants (made safe and unique later)
    std::vector<bool> given;         // by name: the reference itself, as the user wrote it
    std::optional<ElementModel> model;
    const SpiceComponentModel* own = nullptr;  // the component's own model, written once
    bool voltageSource = false;
    std::string subcircuit;  // a whole .subckt block, "@0" standing for the first name
    std::string comment;     // a comment line instead of an element
    std::string leftOut;     // the reason it is left out
};

class Writer {
  public:
    Writer(const Project& project, const Connectivity& nets,
           const std::vector<SpiceComponentModel>& models)
        : project_(project), nets_(nets), objects_(project) {
        for (const SpiceComponentModel& m : models) {
            models_.emplace(m.componentId, &m);
        }
    }

    std::string Write(NetlistReport& report, SpiceDeckNames* names = nullptr);

  private:
    std::string Node(const ComponentNets& c, size_t pin) const;
    void Describe(const SchematicObject& o, const ComponentNets& c, Element& e) const;
    void UseOwnModel(const SchematicObject& o, const SpiceComponentModel& own, Element& e) const;
    bool Passive(const SchematicObject& o, ValueUnit unit, bool allowZero, std::string& number,
                 std::string& reason) const;

    const Project& project_;
    const Connectivity& nets_;
    netlist::ObjectIndex objects_;
    std::unordered_map<uint32_t, const SpiceComponentModel*> models_;  // by component id
    std::vector<std::string> nodes_;                                   // by net index
};

std::string Writer::Node(const ComponentNets& c, size_t pin) const {
    if (pin < c.pinNets.size() && c.pinNets[pin] >= 0 && size_t(c.pinNets[pin]) < nodes_.size()) {
        return nodes_[size_t(c.pinNets[pin])];
    }
    // Every pin is on a net; a record that says otherwise leaves the pin on a node of its own
    // rather than tying it to anything.
    return "NC_" + std::to_string(c.componentId) + "_" + std::to_string(pin + 1);
}

bool Writer::Passive(const SchematicObject& o, ValueUnit unit, bool allowZero, std::string& number,
                     std::string& reason) const {
    const std::string value = netlist::Value(o);
    Quantity q;
    if (value.find_first_not_of(' ') == std::string::npos) {
        reason = std::string("it has no value (") + UnitDescription(unit) + ")";
        return false;
    }
    if (!ReadValue(value, q) || (q.unit != ValueUnit::None && q.unit != unit)) {
        reason = "its value " + Quoted(value) + " is not " + UnitDescription(unit);
        return false;
    }
    if (q.value < 0 || (q.value == 0 && !allowZero)) {
        reason = "its value " + Quoted(value) + (allowZero ? " is negative" : " is not above zero");
        return false;
    }
    number = SpiceNumber(q.value);
    return true;
}

void Writer::Describe(const SchematicObject& o, const ComponentNets& c, Element& e) const {
    const std::string ref = netlist::Reference(o);
    // The element's name: its reference, behind the element letter where it does not begin so.
    auto name = [&ref, &e](char letter, std::string_view tail = {}) {
        std::string n = ref;
        if (n.empty() || (n[0] != letter && n[0] != letter - 'A' + 'a')) {
            n = letter + n;
        }
        n += tail;
        e.given.push_back(n == ref);
        return n;
    };
    auto node = [&](size_t pin) { return Node(c, pin); };
    std::string number, reason;
    const std::string value = netlist::Value(o);
    const SymbolDefinition* d = FindSymbol(o.symbol);
    if (d == nullptr || NamesNet(*d)) {
        return;  // they name nets; they are no part of the circuit
    }
    if (!d->spice) {
        std::string kind;
        platform::Utf16ToUtf8(d->name, kind);
        reason = "the symbol \"" + kind + "\" has no SPICE element and no model was given";
    }
    static const SpiceMapping kNoElement;
    const SpiceMapping& m = d->spice ? *d->spice : kNoElement;
    // The element's nodes in the symbol's order, each behind a space.
    auto nodes = [&]() {
        std::string out;
        for (const int pin : m.pinOrder) {
            out += ' ';
            out += pin == kSpiceGroundNode ? std::string("0") : node(size_t(pin));
        }
        return out;
    };
    auto passive = [&](ValueUnit unit, bool bareIsOhms) {
        if (Passive(o, unit, bareIsOhms, number, reason)) {
            e.names = {name(m.letter)};
            e.lines = {"@0" + nodes() + " " + number};
        }
    };
    switch (d->spice ? m.valueRule : SpiceValueRule::PinNote) {  // no element: only the reason
        case SpiceValueRule::Ohms:
            passive(ValueUnit::Ohm, true);
            break;
        case SpiceValueRule::Farads:
            passive(ValueUnit::Farad, false);
            break;
        case SpiceValueRule::Henries:
            passive(ValueUnit::Henry, false);
            break;
        case SpiceValueRule::Fixed:
            e.names = {name(m.letter)};
            e.lines = {"@0" + nodes() + " " + SpiceNumber(m.fixedValue)};
            break;
        case SpiceValueRule::SwitchState: {
            const std::string state = platform::AsciiLower(value);
            if (state == "closed" || state == "on") {
                e.names = {name(m.letter)};
                e.lines = {"@0" + nodes() + " " + SpiceNumber(m.fixedValue)};
            } else if (state == "open" || state == "off") {
                e.comment = ref + " switch, open:" + nodes();
            } else {
                reason = "a switch's value says whether it is OPEN or CLOSED, not " + Quoted(value);
            }
            break;
        }
        case SpiceValueRule::Model:
            e.names = {name(m.letter)};
            e.model = FixedModel(*m.model);
            e.lines = {"@0" + nodes() + " " + e.model->name};
            break;
        case SpiceValueRule::ZenerVoltage: {
            // A Zener's own model says its voltage; otherwise its value does.
            double volts = kZenerDefaultVolts;
            if (models_.count(c.componentId) == 0 && !ZenerVolts(value, volts, reason)) {
                break;
            }
            e.names = {name(m.letter)};
            e.model = ZenerModel(volts);
            e.lines = {"@0" + nodes() + " " + e.model->name};
            break;
        }
        case SpiceValueRule::SourceTerms:
            if (SpiceSourceTerms(value, number, reason)) {
                e.names = {name(m.letter)};
                e.lines = {"@0" + nodes() + " " + number};
                e.voltageSource = true;
            }
            break;
        case SpiceValueRule::TurnsRatio: {  // primary 1 and 2, secondary 3 and 4
            double ratio = 1;
            const size_t colon = value.find(':');
            Quantity primary, secondary;
            if (colon != std::string::npos && ReadValue(value.substr(0, colon), primary) &&
                ReadValue(value.substr(colon + 1), secondary) && primary.unit == ValueUnit::None &&
                secondary.unit == ValueUnit::None && primary.value > 0 && secondary.value > 0) {
                ratio = secondary.value / primary.value;
            } else if (value.find_first_not_of(' ') != std::string::npos &&
                       platform::AsciiLower(value) != "transformer") {
                reason =
                    "a transformer's value is its turns ratio, such as 1:10, not " + Quoted(value);
                break;
            }
            // A subcircuit, so that the windings' inner nodes can clash with no net.
            e.names = {name(m.letter)};
            e.lines = {"@0" + nodes() + " KES_XFMR_@0"};
            e.subcircuit = ".subckt KES_XFMR_@0 1 2 3 4\nLp 1 5 " +
                           SpiceNumber(kTransformerPrimaryHenry) + "\nRp 5 2 " +
                           SpiceNumber(kTransformerPrimaryOhms) + "\nLs 3 6 " +
                           SpiceNumber(kTransformerPrimaryHenry * ratio * ratio) + "\nRs 6 4 " +
                           SpiceNumber(kTransformerPrimaryOhms * ratio * ratio) + "\nK1 Lp Ls " +
                           kTransformerCoupling + "\n.ends KES_XFMR_@0\n";
            break;
        }
        case SpiceValueRule::Frequency: {
            Quantity f;
            if (!ReadValue(value, f) || (f.unit != ValueUnit::None && f.unit != ValueUnit::Hertz) ||
                f.value <= 0) {
                reason = "a crystal's value is its frequency, such as 16MHz, not " + Quoted(value);
                break;
            }
            const double w = 2 * std::numbers::pi * f.value;
            const double inductance = 1 / (w * w * kCrystalMotionalFarad);
            e.names = {name(m.letter)};
            e.lines = {"@0" + nodes() + " XTAL_@0"};
            e.subcircuit = ".subckt XTAL_@0 1 2\nRm 1 3 " + SpiceNumber(kCrystalMotionalOhms) +
                           "\nLm 3 4 " + SpiceNumber(inductance) + "\nCm 4 2 " +
                           SpiceNumber(kCrystalMotionalFarad) + "\nC0 1 2 " +
                           SpiceNumber(kCrystalShuntFarad) + "\n.ends XTAL_@0\n";
            break;
        }
        case SpiceValueRule::PinNote:
            if (d->spice) {
                std::string pins;
                const auto symbolPins = SymbolPins(o.symbol);
                for (size_t p = 0; p < symbolPins.size(); ++p) {
                    pins += " " + std::string(symbolPins[p].number) + "=" + node(p);
                }
                e.comment =
                    ref + " " + m.note + (value.empty() ? "" : " " + Quoted(value)) + ":" + pins;
            }
            break;
    }
    if (!reason.empty()) {
        e.leftOut = reason;
        e.names.clear();
        e.given.clear();
        e.lines.clear();
        e.model.reset();
    }
}

// Starts the element anew for its own model, keeping only its pins.
void Restart(Element& e) {
    const ComponentNets* nets = e.nets;
    e = Element();
    e.nets = nets;
}

void Writer::UseOwnModel(const SchematicObject& o, const SpiceComponentModel& own,
                         Element& e) const {
    const std::string ref = netlist::Reference(o);
    const auto pins = SymbolPins(o.symbol);
    if (!own.refused.empty()) {
        Restart(e);
        e.leftOut = "its model text is refused: " + own.refused;
        return;
    }
    if (own.subcircuit) {
        if (own.ports != pins.size()) {
            Restart(e);
            e.leftOut = "its model's subcircuit " + own.name + " has " + std::to_string(own.ports) +
                        " pins, the symbol " + std::to_string(pins.size());
            return;
        }
        Restart(e);
        std::string n = ref;
        if (n.empty() || (n[0] != 'X' && n[0] != 'x')) {
            n = "X" + n;
        }
        e.names = {n};
        e.given = {n == ref};
        std::string line = "@0";
        for (size_t p = 0; p < pins.size(); ++p) {
            line += ' ';
            line += Node(*e.nets, p);
        }
        line += ' ';
        line += own.name;
        e.lines = {line};
        e.own = &own;
        return;
    }
    if (!e.leftOut.empty()) {
        return;
    }
    if (!e.model) {
        Restart(e);
        e.leftOut = "its model " + own.name +
                    " is a .model card, which only diodes and transistors take (give a .subckt)";
        return;
    }
    if (own.type != e.model->type) {
        e.leftOut = "its model " + own.name + " is a " + own.type + " model, not the " +
                    e.model->type + " model the symbol takes";
        e.names.clear();
        e.given.clear();
        e.lines.clear();
        e.model.reset();
        return;
    }
    // The default model's name ends the element line.
    std::string& line = e.lines[0];
    line.replace(line.size() - std::string_view(e.model->name).size(), std::string::npos, own.name);
    e.model.reset();
    e.own = &own;
}

std::string Writer::Write(NetlistReport& report, SpiceDeckNames* deckNames) {
    // Nodes: ground is 0; every other net's name made safe, and never 0 or gnd (which some
    // simulators also take for ground).
    std::vector<std::string> wanted;
    std::vector<size_t> wantedNet;
    nodes_.assign(nets_.nets.size(), "0");
    for (size_t i = 0; i < nets_.nets.size(); ++i) {
        if (!nets_.nets[i].ground) {
            wanted.push_back(nets_.nets[i].name);
            wantedNet.push_back(i);
        }
    }
    // Nor the names ngspice gives its own vectors: the sweep ("time", "frequency") would hide
    // the net's voltage, and a node "temper" (the temperature) makes it crash.
    const NameRules nodeRules{SpiceKeeps, true, {"0", "gnd", "time", "frequency", "temper"}, "N"};
    const std::vector<std::string> safe = netlist::SafeNames(wanted, nodeRules);
    for (size_t k = 0; k < safe.size(); ++k) {
        nodes_[wantedNet[k]] = safe[k];
    }

    std::vector<Element> elements;
    for (const ComponentNets& c : nets_.components) {
        const SchematicObject* o = objects_.Find(c.componentId);
        if (o == nullptr || o->symbol >= kSymbolCount) {
            continue;
        }
        Element e;
        e.nets = &c;
        Describe(*o, c, e);
        const auto own = models_.find(c.componentId);
        if (own != models_.end() && !netlist::IsNetNamer(o->symbol)) {
            UseOwnModel(*o, *own->second, e);
        }
        elements.push_back(std::move(e));
    }
    // Element names: unique over the whole netlist, each still beginning with its letter.
    std::vector<std::string> names;
    std::vector<bool> given;
    for (const Element& e : elements) {
        names.insert(names.end(), e.names.begin(), e.names.end());
        given.insert(given.end(), e.given.begin(), e.given.end());
    }
    const std::vector<std::string> safeNames =
        netlist::SafeNames(names, NameRules{SpiceKeeps, true, {}, "X"}, given);

    std::string out = "* SPICE netlist written by Kestrine\n";
    for (const Net& net : nets_.nets) {
        if (net.ground) {
            out += "* net " + Quoted(net.name) + " is node 0 (ground)\n";
        }
    }
    // Where a name the user gave had to change, the file says so.
    for (size_t k = 0; k < safe.size(); ++k) {
        if (safe[k] != wanted[k] && nets_.nets[wantedNet[k]].source != NetNameSource::Generated) {
            out += "* net " + Quoted(wanted[k]) + " is node " + safe[k] + "\n";
        }
    }
    std::set<std::string> usedNodes;
    std::vector<const ElementModel*> models;
    std::vector<const SpiceComponentModel*> ownModels;
    std::string subcircuits;
    size_t next = 0;
    for (Element& e : elements) {
        const SchematicObject* o = objects_.Find(e.nets->componentId);
        const std::string ref = netlist::Reference(*o);
        if (!e.leftOut.empty()) {
            report.leftOut.push_back({ref, e.leftOut});
            out += "* " + netlist::CommentText(ref) +
                   " left out: " + netlist::CommentText(e.leftOut) + "\n";
            continue;
        }
        if (!e.comment.empty()) {
            out += "* " + netlist::CommentText(e.comment) + "\n";
        }
        auto resolve = [&](std::string text) {
            for (size_t n = e.names.size(); n-- > 0;) {
                std::string mark = "@";
                mark += std::to_string(n);
                for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                    text.replace(at, mark.size(), safeNames[next + n]);
                }
            }
            return text;
        };
        for (const std::string& line : e.lines) {
            out += resolve(line) + "\n";
        }
        if (!e.subcircuit.empty()) {
            subcircuits += resolve(e.subcircuit);
        }
        if (e.model && std::none_of(models.begin(), models.end(), [&e](const ElementModel* m) {
                return m->name == e.model->name;
            })) {
            models.push_back(&*e.model);
        }
        if (e.own != nullptr &&
            std::none_of(ownModels.begin(), ownModels.end(),
                         [&e](const SpiceComponentModel* m) { return m->name == e.own->name; })) {
            ownModels.push_back(e.own);
        }
        if (e.voltageSource && deckNames != nullptr) {
            deckNames->voltageSources.push_back({e.nets->componentId, safeNames[next]});
        }
        for (size_t n = 0; deckNames != nullptr && n < e.names.size(); ++n) {
            deckNames->elements.push_back({e.nets->componentId, safeNames[next + n]});
        }
        if (!e.lines.empty()) {
            ++report.components;
            for (size_t p = 0; p < e.nets->pinNets.size(); ++p) {
                usedNodes.insert(Node(*e.nets, p));
            }
        }
        next += e.names.size();
    }
    for (const ElementModel* m : models) {
        out += m->line + "\n";
    }
    for (const SpiceComponentModel* m : ownModels) {
        out += m->text;
    }
    out += subcircuits;
    out += ".end\n";
    report.nets = usedNodes.size();
    if (deckNames != nullptr) {
        deckNames->nodes = nodes_;
    }
    return out;
}

}  // namespace

std::string SpiceNetlist(const Project& project, const Connectivity& nets, NetlistReport& report) {
    report = {};
    return Writer(project, nets, {}).Write(report);
}

std::string SpiceNetlist(const Project& project, const Connectivity& nets,
                         const std::vector<SpiceComponentModel>& models, NetlistReport& report,
                         SpiceDeckNames& names) {
    report = {};
    names = {};
    return Writer(project, nets, models).Write(report, &names);
}

}  // namespace kes
