/*
 * Runs the simulation commands: reading and checking the setup form, keeping each component's
 * model text, running the simulator on a worker thread, and showing what comes back. OnCommand
 * sends each menu id to SetupCommand, ModelsCommand, WaveformsCommand or Start. Setup and model
 * edits go through CommitFieldEdit on the active page's edit history and then
 * Frame::ProjectChanged. Start copies the project, takes the frame's current circuit and starts a
 * thread that calls RunSimulation. That thread posts Progress and Finished back through the
 * simulation windows, tagged with the run's id and a weak pointer to alive_. run_ holds the single
 * run in progress; notes_ and waveforms_ keep the last results until the project is edited or
 * closed.
 */
#include "app/simulation_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialogs.h"
#include "app/frame.h"
#include "app/message_text.h"
#include "canvas/command_ids.h"
#include "connectivity/connectivity.h"
#include "document/extensions.h"
#include "netlist/value.h"
#include "platform/engineering.h"
#include "platform/platform.h"
#include "simulation/model_text.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_definition.h"
#include "symbols/symbol_pins.h"

namespace kes {
namespace {

// The menu ids OnCommand answers; any other id returns false and is left to the caller.
constexpr uint32_t kSetupCommand = cmd::kSimulationSetup;
constexpr uint32_t kModelsCommand = cmd::kComponentModels;
constexpr uint32_t kOperatingPointCommand = cmd::kOperatingPoint;
constexpr uint32_t kAcSweepCommand = cmd::kAcSweep;
constexpr uint32_t kTransientCommand = cmd::kTransient;
constexpr uint32_t kRunCommand = cmd::kRunSimulation;
constexpr uint32_t kWaveformsCommand = cmd::kViewWaveforms;

// Each byte becomes one UTF-16 unit of the same value. It is used for text this file builds itself
// with SpiceNumber, to_string, to_chars and snprintf.
std::u16string Ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// Returns false when the UTF-16 text cannot be converted; callers treat that as an entry that
// cannot be read.
bool Narrow(std::u16string_view text, std::string& out) {
    return platform::Utf16ToUtf8(text, out);
}

// Reads one typed parameter: a positive number in engineering notation, without a unit or with
// the one given.
bool ReadPositive(std::u16string_view typed, ValueUnit unit, double& out) {
    // A unit other than None or the expected one is refused, so "10Hz" typed as a time fails. So
    // are NaN, infinities, zero and negatives. out is written only on success.
    std::string text;
    Quantity q;
    if (!Narrow(typed, text) || !ReadValue(text, q) ||
        (q.unit != ValueUnit::None && q.unit != unit) || !std::isfinite(q.value) || q.value <= 0) {
        return false;
    }
    out = q.value;
    return true;
}

// Only the first 40 UTF-16 units of what was typed go into the message, so a very long entry keeps
// the problem text short.
std::u16string Quoted(std::u16string_view typed) {
    return u"\"" + ShownName(std::u16string(typed.substr(0, 40))) + u"\"";
}

// Power symbols, grounds and page connectors only name nets: they have no model.
bool NamesNetOnly(uint32_t symbol) {
    // An index with no definition counts as a real component, so it still gets a row in the model
    // list.
    const SymbolDefinition* d = FindSymbol(symbol);
    return d != nullptr && NamesNet(*d);
}

// The length comes from platform::TextLength within kReferenceUnits, so a reference that fills its
// buffer still gives a bounded string.
std::u16string Reference(const SchematicObject& o) {
    return {o.reference, platform::TextLength(o.reference, kReferenceUnits)};
}

}  // namespace

// ---- Simulation Setup ---------------------------------------------------------------------

SimulationSetupForm SetupFormOf(const SimulationSetup& s) {
    // Produces the text the form shows. ReadSetupForm reads the same notation back, so an
    // unchanged form gives the stored values again.
    SimulationSetupForm form;
    form.analysis = s.analysis;
    form.tranStep = Ascii(SpiceNumber(s.tranStep));
    form.tranStop = Ascii(SpiceNumber(s.tranStop));
    form.acPoints = Ascii(std::to_string(s.acPointsPerDecade));
    form.acStart = Ascii(SpiceNumber(s.acStart));
    form.acStop = Ascii(SpiceNumber(s.acStop));
    return form;
}

bool ReadSetupForm(const SimulationSetupForm& form, SimulationSetup& setup,
                   std::u16string& problem) {
    // Everything is built in a local copy, so setup is written only when every check below passes.
    SimulationSetup s;
    s.analysis = form.analysis;
    // This relies on AcSweep being the highest accepted enumerator; any value above it is refused.
    if (static_cast<uint32_t>(s.analysis) > static_cast<uint32_t>(Analysis::AcSweep)) {
        problem = u"Choose an analysis.";
        return false;
    }
    // Ties each typed entry to its unit, the field of s it fills (by reference) and the wording of
    // its error. The fields are checked in this order and the first failure stops the check.
    const struct {
        const std::u16string& typed;
        ValueUnit unit;
        double& out;
        const char16_t* what;
        const char16_t* example;
    } kTimes[] = {
        {form.tranStep, ValueUnit::Second, s.tranStep, u"The step time", u"1u, 10us or 0.5m"},
        {form.tranStop, ValueUnit::Second, s.tranStop, u"The stop time", u"1m, 20ms or 2"},
        {form.acStart, ValueUnit::Hertz, s.acStart, u"The start frequency", u"1, 10Hz or 1k"},
        {form.acStop, ValueUnit::Hertz, s.acStop, u"The stop frequency", u"100k, 1Meg or 1GHz"},
    };
    for (const auto& f : kTimes) {
        if (!ReadPositive(f.typed, f.unit, f.out)) {
            // For example, a step time typed as "0" gives: The step time "0" is not a number above
            // zero. Write it like 1u, 10us or 0.5m.
            problem = std::u16string(f.what) + u" " + Quoted(f.typed) +
                      u" is not a number above zero. Write it like " + f.example + u".";
            return false;
        }
    }
    double points = 0;
    // Passing ValueUnit::None means any unit makes the entry fail. Being above zero and whole
    // means it is at least 1, so 2.5 or 0 are refused, as is anything above kMaxPointsPerDecade.
    if (!ReadPositive(form.acPoints, ValueUnit::None, points) || points != std::floor(points) ||
        points > kMaxPointsPerDecade) {
        problem = u"Points per decade " + Quoted(form.acPoints) +
                  u" is not a whole number from 1 to 10000.";
        return false;
    }
    s.acPointsPerDecade = static_cast<uint32_t>(points);
    // A step equal to the stop time is accepted, but equal start and stop frequencies are refused
    // below.
    if (s.tranStep > s.tranStop) {
        problem = u"The step time must not be longer than the stop time.";
        return false;
    }
    if (s.acStart >= s.acStop) {
        problem = u"The start frequency must be below the stop frequency.";
        return false;
    }
    // A last check by ValidateSimulationSetup on the whole setup, after the field-by-field checks
    // above.
    if (!ValidateSimulationSetup(s)) {
        problem = u"These parameters cannot be kept.";
        return false;
    }
    setup = s;
    problem.clear();
    return true;
}

// ---- Manage Component Models --------------------------------------------------------------

ComponentModels::ComponentModels(Project& project, EditHistory& history,
                                 std::function<void()> changed, std::string ngspice)
    : project_(project),
      history_(history),
      changed_(std::move(changed)),
      ngspice_(std::move(ngspice)) {
    // Rows are built at once, so the caller can test Rows() for emptiness straight after
    // construction.
    Refresh();
}

// Rebuilds every row from the project. Objects that are not components, symbol indexes out of
// range and net-naming symbols are skipped. The model column says "default" without a SpiceModel
// field, the name SpiceModelName finds, or "(own model)" when that name is empty. Row indexes
// therefore refer to the new order after each Keep or Clear.
void ComponentModels::Refresh() {
    rows_.clear();
    for (uint32_t i = 0; i < project_.objectCount; ++i) {
        const SchematicObject& o = project_.objects[i];
        if (!IsKind(o, ObjectKind::Component) || o.symbol >= kSymbolCount ||
            NamesNetOnly(o.symbol)) {
            continue;
        }
        ComponentModelRow row{o.id, Reference(o), std::u16string(SymbolDisplayName(o.symbol)),
                              u"default"};
        if (std::optional<std::string_view> text = FieldGet(project_, o.id, FieldTag::SpiceModel)) {
            const std::string name = SpiceModelName(*text);
            row.model = name.empty() ? u"(own model)" : MessageText(name);
        }
        rows_.push_back(std::move(row));
    }
    // The sort is stable, so components with equal references keep their order in the project.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const ComponentModelRow& a, const ComponentModelRow& b) {
                         return a.reference < b.reference;
                     });
}

std::u16string ComponentModels::Text(size_t row) const {
    if (row >= rows_.size()) {
        return {};
    }
    // Read from the project each time rather than from the row, so the text reflects any edit made
    // since Refresh.
    std::optional<std::string_view> text =
        FieldGet(project_, rows_[row].componentId, FieldTag::SpiceModel);
    return text ? MessageText(*text) : std::u16string();
}

bool ComponentModels::Keep(size_t row, std::u16string_view text, std::u16string& reason) {
    reason.clear();
    if (row >= rows_.size()) {
        reason = u"Choose a component first.";
        return false;
    }
    std::string utf8;
    if (!Narrow(text, utf8)) {
        reason = u"The text is not valid Unicode.";
        return false;
    }
    // Text of only spaces, tabs and line breaks removes the model. This returns true even when
    // there was none to remove and Clear returned false.
    if (utf8.find_first_not_of(" \t\r\n") == std::string::npos) {
        Clear(row);
        return true;
    }
    std::string why;
    if (!CheckSpiceModelText(utf8, why)) {
        reason = MessageText(why);
        return false;
    }
    // What the simulator makes of the text, which the check above cannot know (a parameter
    // misspelt is ignored by it): told beside the kept text.
    if (!ngspice_.empty()) {
        // Warnings do not stop the text from being kept. Keep then returns true with reason not
        // empty, and the caller shows it beside the kept text.
        for (const std::string& w : SimulatorModelWarnings(utf8, ngspice_)) {
            reason += (reason.empty() ? u"" : u"\n") + MessageText("ngspice: " + w);
        }
    }
    const uint32_t id = rows_[row].componentId;
    const std::optional<std::string_view> kept = FieldGet(project_, id, FieldTag::SpiceModel);
    // Comparing with the stored bytes avoids an undo step for an unchanged model; any simulator
    // warnings stay in reason.
    if (kept && *kept == utf8) {
        return true;  // the same text: no step
    }
    const std::string_view bytes(utf8);
    // Going through the edit history makes the change undoable with the other edits of the page. A
    // failure leaves the project and rows as they were.
    if (!CommitFieldEdit(project_, history_, id, FieldTag::SpiceModel, &bytes)) {
        reason = u"The model could not be kept: the project has no room left for it.";
        return false;
    }
    Refresh();
    if (changed_) {
        changed_();
    }
    return true;
}

bool ComponentModels::Clear(size_t row) {
    // Returns false for a row out of range, a component with no model field, or a failed commit. A
    // null value removes the field.
    if (row >= rows_.size() || !FieldGet(project_, rows_[row].componentId, FieldTag::SpiceModel) ||
        !CommitFieldEdit(project_, history_, rows_[row].componentId, FieldTag::SpiceModel,
                         nullptr)) {
        return false;
    }
    Refresh();
    if (changed_) {
        changed_();
    }
    return true;
}

// ---- results of an operating point ---------------------------------------------------------

std::u16string EngineeringText(double value, std::u16string_view unit) {
    // NaN and infinities are written as words, because no SI prefix fits them.
    if (!std::isfinite(value)) {
        return u"not a number";
    }
    double magnitude = std::fabs(value);
    if (magnitude != 0) {
        // Rounded to four significant digits first, so that 999.96 is written "1 k".
        magnitude = platform::RoundToSignificant(magnitude, 4);
    }
    // The prefix is chosen from the rounded magnitude and the sign is put back afterwards. The
    // result is digits, a space, the prefix and the unit, as in the "1 k" of 999.96 followed by
    // the unit.
    const platform::SiPrefix& prefix = platform::SiPrefixFor(magnitude);
    char digits[32];
    const double shown = (value < 0 ? -magnitude : magnitude) / prefix.factor;
    const auto end =
        std::to_chars(digits, digits + sizeof digits, shown, std::chars_format::general, 4).ptr;
    std::u16string text = Ascii(std::string_view(digits, size_t(end - digits)));
    if (text == u"-0") {
        text = u"0";
    }
    return text + u" " + prefix.si + std::u16string(unit);
}

OperatingPointListing ListOperatingPoint(const SimulationResults& results) {
    OperatingPointListing listing;
    size_t nets = 0, currents = 0;
    // Pass 0 lists node voltages and pass 1 source currents, each group in the order of the
    // traces. Voltages are named by their net, currents by their trace name.
    for (int pass = 0; pass < 2; ++pass) {
        for (const SignalTrace& t : results.traces) {
            if (t.current != (pass == 1)) {
                continue;
            }
            // A trace without values is still listed, shown as "not a number".
            const double v =
                t.values.empty() ? std::numeric_limits<double>::quiet_NaN() : t.values[0];
            listing.lines.push_back({t.current ? MessageText(t.name) : MessageText(t.target),
                                     EngineeringText(v, t.current ? u"A" : u"V")});
            ++(t.current ? currents : nets);
        }
    }
    char summary[96];
    // Singular and plural are chosen per count; for example, 3 nets and 1 current give "Operating
    // point: 3 nets, 1 source current."
    std::snprintf(summary, sizeof summary, "Operating point: %zu %s, %zu source %s.", nets,
                  nets == 1 ? "net" : "nets", currents, currents == 1 ? "current" : "currents");
    listing.summary = Ascii(summary);
    return listing;
}

namespace {

// A box in grid units.
struct NoteBox {
    double left, top, right, bottom;
};

bool Overlap(const NoteBox& a, const NoteBox& b) {
    // Uses <=, so boxes that only touch count as overlapping and a note never sits flush against a
    // drawn object.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Places the notes of one page so that none covers what is drawn there (objects with their texts,
// the notes placed before) nor cuts a wire: each goes to the first of its candidate corners whose
// box meets nothing and stays within the drawing's extent (so that a view of the drawing shows
// it whole), else to the first that meets nothing, or, where none is free, to its first one.
class NotePlacer {
  public:
    NotePlacer(const Project& project, uint32_t pageId) {
        for (uint32_t i = 0; i < project.objectCount; ++i) {
            const SchematicObject& o = project.objects[i];
            if (o.pageId == pageId) {
                const Bounds b = ObjectBounds(o);
                taken_.push_back({double(b.minX), double(b.minY), double(b.maxX), double(b.maxY)});
                // The first object sets the extent and each later one widens it. A page with no
                // objects keeps an empty extent at the origin, so no note fits inside it and the
                // second pass decides.
                extent_ = taken_.size() == 1 ? taken_.back()
                                             : NoteBox{std::min(extent_.left, double(b.minX)),
                                                       std::min(extent_.top, double(b.minY)),
                                                       std::max(extent_.right, double(b.maxX)),
                                                       std::max(extent_.bottom, double(b.maxY))};
            }
        }
    }

    PageNote Place(const std::vector<std::pair<double, double>>& corners, std::u16string text) {
        // Width is the text's UTF-16 unit count times kNoteCharWidth, so each character counts as
        // equally wide.
        const double width = double(text.size()) * kNoteCharWidth;
        std::pair<double, double> at = corners.empty() ? std::pair{0.0, 0.0} : corners[0];
        bool found = false;
        // The first pass accepts only free corners inside the drawing's extent, the second any
        // free corner. Without a free corner the note stays at the first candidate.
        for (const bool withinDrawing : {true, false}) {
            for (const auto& c : corners) {
                const NoteBox box{c.first, c.second, c.first + width, c.second + kNoteHeight};
                const bool inside = box.left >= extent_.left && box.top >= extent_.top &&
                                    box.right <= extent_.right && box.bottom <= extent_.bottom;
                if ((inside || !withinDrawing) &&
                    std::none_of(taken_.begin(), taken_.end(),
                                 [&](const NoteBox& t) { return Overlap(box, t); })) {
                    at = c;
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
        // The chosen box is recorded even when it overlaps something, so later notes on this page
        // avoid it.
        taken_.push_back({at.first, at.second, at.first + width, at.second + kNoteHeight});
        return {at.first, at.second, std::move(text)};
    }

  private:
    std::vector<NoteBox> taken_;
    NoteBox extent_{0, 0, 0, 0};  // the union of the page's objects
};

// A quarter of a grid step between a note and what it stands beside.
constexpr double kNoteGap = 0.25;

// Corners beside a wire for a text of that width, `away` from it: along a level wire below and
// above it (its middle first, then its ends), along an upright one right and left of it.
void WireCorners(const SchematicObject& w, double width, double away,
                 std::vector<std::pair<double, double>>& out) {
    // A wire whose horizontal span is at least its vertical one is treated as level, so a
    // zero-length wire counts as level.
    const double x1 = std::min(w.x1, w.x2), x2 = std::max(w.x1, w.x2);
    const double y1 = std::min(w.y1, w.y2), y2 = std::max(w.y1, w.y2);
    if (x2 - x1 >= y2 - y1) {
        const double y = (w.y1 + w.y2) / 2.0;
        // Candidates are centred on the wire, half a step in from its left end, and ending half a
        // step before its right end. For (0,5)–(10,5) with width 3 they are x = 3.5, 0.5 and 6.5,
        // each at y + away and at y − away − kNoteHeight.
        for (const double x : {(x1 + x2 - width) / 2, x1 + 0.5, x2 - 0.5 - width}) {
            out.push_back({x, y + away});
            out.push_back({x, y - away - kNoteHeight});
        }
    } else {
        const double x = (w.x1 + w.x2) / 2.0;
        for (const double y : {(y1 + y2 - kNoteHeight) / 2, y1 + 0.5, y2 - 0.5 - kNoteHeight}) {
            out.push_back({x + away, y});
            out.push_back({x - away - width, y});
        }
    }
}

// Corners around a box (a component with its texts, or a point): below, above, then right and
// left, each at the middle, the bottom and the top of the box (a neighbour's drawing often
// reaches the middle).
void BoxCorners(const NoteBox& b, double width, std::vector<std::pair<double, double>>& out) {
    // Eight corners in all: below and above at the left edge, then right and left of the box at
    // three heights.
    const double middle = (b.top + b.bottom - kNoteHeight) / 2;
    out.push_back({b.left, b.bottom + kNoteGap});
    out.push_back({b.left, b.top - kNoteGap - kNoteHeight});
    for (const double x : {b.right + kNoteGap, b.left - kNoteGap - width}) {
        for (const double y : {middle, b.bottom - kNoteHeight, b.top}) {
            out.push_back({x, y});
        }
    }
}

}  // namespace

std::map<uint32_t, std::vector<PageNote>> OperatingPointNotes(const Project& project,
                                                              const SimulationResults& results) {
    // Computes connectivity itself; callers that hold it already use the overload below.
    return OperatingPointNotes(project, ComputeConnectivity(project), results);
}

std::map<uint32_t, std::vector<PageNote>> OperatingPointNotes(const Project& project,
                                                              const Connectivity& nets,
                                                              const SimulationResults& results) {
    std::map<uint32_t, std::vector<PageNote>> notes;
    // Only operating-point results give page notes; other analyses return an empty map.
    if (results.analysis != Analysis::OperatingPoint) {
        return notes;
    }
    std::map<uint32_t, NotePlacer> placers;
    // One placer per page, made on first use. All notes on a page, currents and voltages alike,
    // therefore avoid one another.
    const auto placer = [&](uint32_t pageId) -> NotePlacer& {
        auto it = placers.find(pageId);
        if (it == placers.end()) {
            it = placers.emplace(pageId, NotePlacer(project, pageId)).first;
        }
        return it->second;
    };
    std::map<uint32_t, const SchematicObject*> byId;
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        // Maps ids to objects so net members and pins can be looked up; with duplicate ids the
        // last object wins.
        byId[project.objects[i].id] = &project.objects[i];
    }
    for (const SignalTrace& t : results.traces) {
        if (t.values.empty()) {
            continue;
        }
        // A current trace's target is matched against component references, and the note goes
        // beside the first match only. A trace with no matching component gets no note.
        if (t.current) {
            const std::u16string reference = MessageText(t.target);
            for (uint32_t i = 0; i < project.objectCount; ++i) {
                const SchematicObject& o = project.objects[i];
                if (IsKind(o, ObjectKind::Component) && Reference(o) == reference) {
                    std::u16string text =
                        u"I(" + reference + u") = " + EngineeringText(t.values[0], u"A");
                    const Bounds b = ObjectBounds(o);
                    std::vector<std::pair<double, double>> corners;
                    BoxCorners({double(b.minX), double(b.minY), double(b.maxX), double(b.maxY)},
                               double(text.size()) * kNoteCharWidth, corners);
                    notes[o.pageId].push_back(placer(o.pageId).Place(corners, std::move(text)));
                    break;
                }
            }
            continue;
        }
        const auto net = std::find_if(nets.nets.begin(), nets.nets.end(),
                                      [&](const Net& n) { return n.name == t.target; });
        // Voltages are looked up by net name; a trace whose net is not in this connectivity is
        // skipped.
        if (net == nets.nets.end() || net->ground) {
            continue;  // ground is 0 V by definition: its text would only crowd the page
        }
        const std::u16string text = EngineeringText(t.values[0], u"V");
        const double width = double(text.size()) * kNoteCharWidth;
        // Each page the net reaches gets its own note with the same text.
        for (const uint32_t pageId : net->pageIds) {
            // Beside the wires of the net on the page, the longest first (the lowest id among
            // equals): the most room, away from the labels and junctions at their ends. A net of
            // pins alone gets its text at a pin.
            std::vector<const SchematicObject*> wires;
            const auto length = [](const SchematicObject& w) {
                // Manhattan length computed in int64_t, so the difference of two coordinates
                // cannot overflow.
                return std::abs(int64_t(w.x2) - w.x1) + std::abs(int64_t(w.y2) - w.y1);
            };
            for (const uint32_t id : net->objects) {
                const auto it = byId.find(id);
                if (it != byId.end() && it->second->pageId == pageId &&
                    IsKind(*it->second, ObjectKind::Wire)) {
                    wires.push_back(it->second);
                }
            }
            std::stable_sort(wires.begin(), wires.end(),
                             [&](const SchematicObject* a, const SchematicObject* b) {
                                 return length(*a) > length(*b);
                             });
            std::vector<std::pair<double, double>> corners;
            // Next to the wires first; a row further out where labels and symbols crowd them.
            for (const double away : {kNoteGap, kNoteGap + 2 * kNoteHeight}) {
                for (const SchematicObject* w : wires) {
                    WireCorners(*w, width, away, corners);
                }
            }
            for (const NetPin& pin : net->pins) {
                const auto it = byId.find(pin.componentId);
                // Pins are used only when the net has no wire on this page. The first pin of a
                // component on the page with a valid pin index supplies a point box, and the loop
                // stops there.
                if (wires.empty() && it != byId.end() && it->second->pageId == pageId) {
                    const auto pins = SymbolPins(it->second->symbol);
                    if (pin.pin < pins.size()) {
                        const PinPoint p = PinPosition(*it->second, pins[pin.pin]);
                        BoxCorners({double(p.x), double(p.y), double(p.x), double(p.y)}, width,
                                   corners);
                        break;
                    }
                }
            }
            // A page where the net has neither wires nor a usable pin gets no note.
            if (!corners.empty()) {
                notes[pageId].push_back(placer(pageId).Place(corners, text));
            }
        }
    }
    return notes;
}

double TimeLimitFromSetting(std::string_view text, bool present) {
    // Spaces and tabs at both ends are trimmed first, so " 90 " reads as 90.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An absent, empty, partly numeric or non-finite setting gives the default; "90s" falls back,
    // since the whole text must be a number.
    if (!present || text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return kDefaultTimeLimitSeconds;
    }
    // Limits the time to between one second and an hour: "0.5" becomes 1 and "7200" becomes 3600.
    return std::clamp(value, 1.0, 3600.0);
}

// ---- the commands -------------------------------------------------------------------------

struct SimulationCommands::Run {
    uint64_t id = 0;
    // The worker reads this copy, so edits made during the run do not reach the running
    // simulation.
    std::unique_ptr<Project> project;  // the project as it was when the run began
    SimulationRequest request;
    // The one value both threads touch while the run goes: the UI thread sets it and RunSimulation
    // reads it.
    std::atomic<bool> cancel{false};
    bool edited = false;  // the drawing changed while the run went
    // Written by the worker thread and read on the UI thread only after the thread is joined in
    // Finished.
    SimulationOutcome outcome;
    std::thread thread;
};

// alive_ is the only strong owner of this pointer. Callbacks posted by a worker hold weak copies,
// so once this object is gone they find nothing to call.
SimulationCommands::SimulationCommands(Frame& frame, FrameWindow& window, Dialogs& dialogs)
    : frame_(frame),
      window_(window),
      dialogs_(dialogs),
      alive_(std::make_shared<SimulationCommands*>(this)) {}

// Sets the cancel flag and then blocks until RunSimulation returns, so the thread never outlives
// the Run it reads.
SimulationCommands::~SimulationCommands() {
    if (run_ != nullptr) {
        run_->cancel = true;
        run_->thread.join();
    }
    HistoryReset(spareHistory_);
}

// The icon travels as an int and is cast back to MessageIcon here.
void SimulationCommands::Notice(std::u16string_view text, int icon) {
    dialogs_.ShowMessage(OkMessage(text, kSimulationCaption, static_cast<MessageIcon>(icon)));
}

bool SimulationCommands::OnCommand(uint32_t id) {
    switch (id) {
        case kSetupCommand:
            // Opens the form with the stored analysis and keeps the result without running.
            SetupCommand(GetSimulationSetup(frame_.state().project).analysis, false);
            return true;
        case kModelsCommand:
            ModelsCommand();
            return true;
        case kOperatingPointCommand: {
            // Runs the stored setup with only the analysis replaced; this choice is not written to
            // the project.
            SimulationSetup setup = GetSimulationSetup(frame_.state().project);
            setup.analysis = Analysis::OperatingPoint;
            Start(setup);
            return true;
        }
        case kTransientCommand:
            // Opens the form preset to this analysis and runs once the form is accepted and kept.
            SetupCommand(Analysis::Transient, true);
            return true;
        case kAcSweepCommand:
            SetupCommand(Analysis::AcSweep, true);
            return true;
        case kRunCommand:
            Start(GetSimulationSetup(frame_.state().project));
            return true;
        case kWaveformsCommand:
            WaveformsCommand();
            return true;
        default:
            return false;
    }
}

EditHistory& SimulationCommands::History() {
    PageWindow* active = window_.ActivePageWindow();
    // Setup and model edits join the active page's undo history. Without an active canvas they go
    // to a spare history, which is reset when the project closes and on destruction.
    return active != nullptr && active->canvas != nullptr ? active->canvas->history : spareHistory_;
}

void SimulationCommands::SetupCommand(Analysis analysis, bool run) {
    const FrameState& s = frame_.state();
    if (!s.projectOpen) {
        Notice(u"There is no project to simulate. Open or create a project first.",
               int(MessageIcon::Information));
        return;
    }
    // Refused before the form is shown, so no setup is committed for a run that could not start.
    if (run && run_ != nullptr) {
        Notice(u"A simulation is running. Wait for it to end, or cancel it with Esc.",
               int(MessageIcon::Information));
        return;
    }
    SimulationSetupForm form = SetupFormOf(GetSimulationSetup(s.project));
    form.analysis = analysis;
    SimulationSetup setup;
    if (!dialogs_.RunSimulationSetup(form, setup) || !CommitSetup(setup)) {
        return;
    }
    if (run) {
        Start(setup);
    }
}

bool SimulationCommands::CommitSetup(const SimulationSetup& setup) {
    Project& project = frame_.state().project;
    const std::string bytes = EncodeSimulationSetup(setup);
    // Comparing the encoded bytes means a setup equal to the stored one, or to the defaults when
    // none is stored, makes no undo step and no change notice.
    if (EncodeSimulationSetup(GetSimulationSetup(project)) == bytes) {
        return true;  // what the project holds already (or its defaults): no step
    }
    const std::string_view view(bytes);
    if (!CommitFieldEdit(project, History(), kProjectFieldsId, FieldTag::SimulationSetup, &view)) {
        Notice(u"The setup could not be kept: the project has no room left for it.",
               int(MessageIcon::Error));
        return false;
    }
    // Tells the frame, so the features derived from the project learn of the edit.
    frame_.ProjectChanged();
    return true;
}

void SimulationCommands::ModelsCommand() {
    FrameState& s = frame_.state();
    if (!s.projectOpen) {
        Notice(u"There is no project open. Open or create a project first.",
               int(MessageIcon::Information));
        return;
    }
    std::string howToInstall;
    ComponentModels models(
        s.project, History(), [this] { frame_.ProjectChanged(); },
        SimulatorAvailable(ngspice_, howToInstall) ? ngspice_ : std::string());
    if (models.Rows().empty()) {
        Notice(u"The project has no components to give a model to.", int(MessageIcon::Information));
        return;
    }
    dialogs_.RunComponentModels(models);
}

void SimulationCommands::WaveformsCommand() {
    SimulationWindows* windows = window_.Simulation();
    // waveforms_ holds only transient or AC results and is emptied when the project closes.
    if (waveforms_.traces.empty()) {
        Notice(u"There are no waveforms yet. Run Transient Analysis or AC Sweep first.",
               int(MessageIcon::Information));
        return;
    }
    if (windows != nullptr) {
        windows->ShowWaveforms(waveforms_);
    }
}

void SimulationCommands::Start(const SimulationSetup& setup) {
    FrameState& s = frame_.state();
    if (!s.projectOpen) {
        Notice(u"There is no project to simulate. Open or create a project first.",
               int(MessageIcon::Information));
        return;
    }
    if (run_ != nullptr) {
        Notice(u"A simulation is running. Wait for it to end, or cancel it with Esc.",
               int(MessageIcon::Information));
        return;
    }
    // The checks come in order: an open project, no run in progress, an available simulator,
    // circuit problems, then a simulation window.
    std::string howToInstall;
    if (!SimulatorAvailable(ngspice_, howToInstall)) {
        Notice(MessageText(howToInstall), int(MessageIcon::Information));
        return;
    }
    // The same snapshot goes into the request, so notes placed after the run use the nets that
    // were simulated.
    const std::shared_ptr<const CircuitSnapshot> circuit = frame_.CurrentCircuit();
    const std::vector<std::string> problems = SimulationProblems(s.project, circuit->nets);
    if (!problems.empty()) {
        std::u16string text = u"The simulation cannot start:\n";
        for (const std::string& p : problems) {
            text += u"\n- " + MessageText(p);
        }
        Notice(text, int(MessageIcon::Error));
        return;
    }
    SimulationWindows* windows = window_.Simulation();
    if (windows == nullptr) {
        return;
    }
    // Notes from an earlier run go before this one starts, so no stale values stay drawn while it
    // runs.
    ClearNotes();
    auto run = std::make_unique<Run>();
    // Each run gets an id one above the last, so posts from an earlier run are told apart and
    // ignored.
    run->id = ++lastRun_;
    run->project = std::make_unique<Project>(s.project);
    run->request.setup = setup;
    run->request.circuit = circuit;
    run->request.timeLimitSeconds = timeLimit_;
    run->request.ngspice = ngspice_;
    // The raw pointer stays valid for the thread's life: run_ owns the Run and is released only
    // after a join in Finished, ProjectClosing or the destructor.
    Run* r = run.get();
    const uint64_t id = r->id;
    const std::weak_ptr<SimulationCommands*> alive = alive_;
    status_ = u"Simulating (Esc cancels)";
    run->thread = std::thread([r, windows, alive, id] {
        const auto progress = [windows, alive, id](std::string_view text) {
            // The text is copied into the posted callback, because the view passed to progress
            // need not outlive the call.
            windows->Post([alive, id, text = std::string(text)] {
                if (const auto self = alive.lock()) {
                    (*self)->Progress(id, text);
                }
            });
        };
        r->outcome = RunSimulation(*r->project, r->request, r->cancel, progress);
        windows->Post([alive, id] {
            if (const auto self = alive.lock()) {
                (*self)->Finished(id);
            }
        });
    });
    run_ = std::move(run);
    windows->ShowRunning(true);
    frame_.RefreshFrameUi();
}

void SimulationCommands::Progress(uint64_t id, std::string text) {
    // Ignored when there is no run, another run is current, or a cancel was asked for, so
    // "Cancelling the simulation" stays shown.
    if (run_ == nullptr || run_->id != id || run_->cancel) {
        return;
    }
    status_ = MessageText(text) + u" (Esc cancels)";
    frame_.RefreshFrameUi();
}

void SimulationCommands::Cancel() {
    // Only the flag is set here; run_ stays until Finished arrives and joins the thread.
    if (run_ == nullptr || run_->cancel) {
        return;
    }
    run_->cancel = true;
    status_ = u"Cancelling the simulation";
    frame_.RefreshFrameUi();
}

void SimulationCommands::Finished(uint64_t id) {
    // ProjectClosing and the destructor join and drop the run themselves, so a Finished posted
    // before that finds no run or a newer id.
    if (run_ == nullptr || run_->id != id) {
        return;  // a run that was cancelled and waited for already
    }
    // Joined before outcome is read, which orders the worker's write before this thread's read.
    run_->thread.join();
    // run_ is emptied before any message is shown, so the commands see no run while a message is
    // open.
    const std::unique_ptr<Run> run = std::move(run_);
    status_.clear();
    if (SimulationWindows* windows = window_.Simulation()) {
        windows->ShowRunning(false);
    }
    frame_.RefreshFrameUi();  // the status line ends the run before any message about it
    const SimulationOutcome& outcome = run->outcome;
    // A model ngspice read otherwise than written (a misspelt parameter is ignored): the results
    // are not those of the model the user meant.
    std::u16string warnings;
    for (const std::string& w : outcome.warnings) {
        warnings += u"\n- " + MessageText(w);
    }
    if (!warnings.empty()) {
        warnings = u"\n\nngspice warned about the components' own models:\n" + warnings;
    }
    switch (outcome.status) {
        case RunStatus::Done:
            if (outcome.results.analysis == Analysis::OperatingPoint) {
                const OperatingPointListing listing = ListOperatingPoint(outcome.results);
                // Notes are placed only when the drawing was not edited during the run, using the
                // run's own project copy and nets. Every page window is then redrawn.
                if (!run->edited) {
                    notes_ = OperatingPointNotes(*run->project, run->request.circuit->nets,
                                                 outcome.results);
                    for (PageWindow* w : window_.PageWindows()) {
                        w->Invalidate();
                    }
                }
                frame_.SetStatusNote(listing.summary);
                if (SimulationWindows* windows = window_.Simulation()) {
                    windows->ShowOperatingPoint(listing);
                }
            } else {
                // Kept for the Waveforms command and for probes by clicking wires.
                waveforms_ = outcome.results;
                char note[96];
                // For example: "Transient analysis: 1001 points, 3 traces."
                std::snprintf(
                    note, sizeof note, "%s: %zu points, %zu traces.",
                    waveforms_.analysis == Analysis::Transient ? "Transient analysis" : "AC sweep",
                    waveforms_.x.size(), waveforms_.traces.size());
                frame_.SetStatusNote(Ascii(note));
                if (SimulationWindows* windows = window_.Simulation()) {
                    windows->ShowWaveforms(waveforms_);
                }
            }
            // Model warnings appear only here and in failure messages; a run that was cancelled or
            // refused shows none.
            if (!warnings.empty()) {
                Notice(u"The simulation finished." + warnings, int(MessageIcon::Information));
            }
            break;
        case RunStatus::Cancelled:
            frame_.SetStatusNote(u"Simulation cancelled.");
            break;
        case RunStatus::Refused: {
            std::u16string text = u"The simulation cannot start:\n";
            for (const std::string& p : outcome.problems) {
                text += u"\n- " + MessageText(p);
            }
            Notice(text, int(MessageIcon::Error));
            break;
        }
        case RunStatus::NoSimulator:
            Notice(MessageText(outcome.message), int(MessageIcon::Information));
            break;
        case RunStatus::Failed:
        case RunStatus::TimedOut:
            Notice(MessageText(outcome.message) + warnings, int(MessageIcon::Error));
            break;
    }
    // Refreshed a second time so the status note set above is shown.
    frame_.RefreshFrameUi();
}

void SimulationCommands::ProjectClosing() {
    // Cancels and waits here instead of through Finished. The Finished already posted then finds
    // run_ empty and does nothing.
    if (run_ != nullptr) {
        run_->cancel = true;
        run_->thread.join();
        run_.reset();
        status_.clear();
        if (SimulationWindows* windows = window_.Simulation()) {
            windows->ShowRunning(false);
        }
    }
    // Results belong to the closed project, so notes, waveforms and the spare history all go.
    notes_.clear();
    waveforms_ = {};
    HistoryReset(spareHistory_);
}

void SimulationCommands::ProjectEdited() {
    if (run_ != nullptr) {
        // The run goes on, but its operating-point notes will not be placed, since they would
        // match an older drawing.
        run_->edited = true;
    }
    ClearNotes();
}

void SimulationCommands::ClearNotes() {
    // Page windows are redrawn only when there were notes to remove.
    if (notes_.empty()) {
        return;
    }
    notes_.clear();
    for (PageWindow* w : window_.PageWindows()) {
        w->Invalidate();
    }
}

std::span<const PageNote> SimulationCommands::Notes(uint32_t pageId) const {
    const auto it = notes_.find(pageId);
    // A page without notes gets an empty span. The span points into notes_ and is valid only until
    // notes_ changes.
    return it == notes_.end() ? std::span<const PageNote>() : std::span<const PageNote>(it->second);
}

std::optional<ProbeAnswer> ProbeWire(const Project& project, const CircuitSnapshot& circuit,
                                     const SimulationResults& results, uint32_t objectId) {
    const SchematicObject* wire = nullptr;
    // The last object with this id that is a wire is used; any other object, or an id with no net,
    // gives nullopt.
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        if (project.objects[i].id == objectId && IsKind(project.objects[i], ObjectKind::Wire)) {
            wire = &project.objects[i];
        }
    }
    const Net* net = wire != nullptr ? circuit.NetOf(objectId) : nullptr;
    if (net == nullptr) {
        return std::nullopt;
    }
    ProbeAnswer answer{"V(" + net->name + ")", false, net->ground};
    // The probe is known only when a trace carries exactly the name "V(" plus the net name plus
    // ")".
    answer.known = std::any_of(results.traces.begin(), results.traces.end(),
                               [&](const SignalTrace& t) { return t.name == answer.trace; });
    return answer;
}

void SimulationCommands::ObjectClicked(uint32_t /*pageId*/, uint32_t objectId) {
    SimulationWindows* windows = window_.Simulation();
    // Probing works only while transient or AC results exist and the waveform window is open.
    if (windows == nullptr || waveforms_.traces.empty() || !windows->WaveformsOpen()) {
        return;
    }
    // The project's circuit is kept between clicks: a click only looks its net up.
    const std::optional<ProbeAnswer> probe =
        ProbeWire(frame_.state().project, *frame_.CurrentCircuit(), waveforms_, objectId);
    if (!probe) {
        return;
    }
    // A known trace is added to the waveform window. Otherwise the status line explains why:
    // ground has no trace, or the results are older than the net.
    if (probe->known) {
        windows->AddWaveformTrace(probe->trace);
        frame_.SetStatusNote(u"Probe: " + MessageText(probe->trace));
    } else {
        frame_.SetStatusNote(u"The results hold no trace " + MessageText(probe->trace) +
                             (probe->ground ? u" (ground is 0 V)." : u"; run the analysis again."));
    }
    frame_.RefreshFrameUi();
}

}  // namespace kes
