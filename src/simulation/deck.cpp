// The deck ngspice runs, and the problems that keep a project from running at all.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "connectivity/connectivity.h"
#include "document/extensions.h"
#include "netlist/names.h"
#include "netlist/spice_writer.h"
#include "netlist/value.h"
#include "platform/platform.h"
#include "simulation/component_models.h"
#include "simulation/ngspice.h"
#include "simulation/simulation.h"
#include "symbols/symbol_catalog.h"

namespace kes::ngspice {
namespace {

std::string AnalysisLine(const SimulationSetup& setup) {
    switch (setup.analysis) {
        case Analysis::Transient:
            return ".tran " + SpiceNumber(setup.tranStep) + " " + SpiceNumber(setup.tranStop);
        case Analysis::AcSweep:
            return ".ac dec " + std::to_string(setup.acPointsPerDecade) + " " +
                   SpiceNumber(setup.acStart) + " " + SpiceNumber(setup.acStop);
        case Analysis::OperatingPoint:
            break;
    }
    return ".op";
}

// Power symbols and page connectors name nets; any other component is a part of the circuit.
bool IsCircuitPart(const SchematicObject& o) {
    return IsKind(o, ObjectKind::Component) && !netlist::IsNetNamer(o.symbol);
}

constexpr double kMaxPoints = 10e6;
constexpr double kMaxAcPoints = 1e6;

// The points a run writes at the least: a transient one a step (ngspice adds its own time
// steps), an AC sweep its points per decade over its decades, both ends included.
double SweepPoints(const SimulationSetup& setup) {
    switch (setup.analysis) {
        case Analysis::Transient:
            return std::floor(setup.tranStop / setup.tranStep) + 1;
        case Analysis::AcSweep:
            return std::floor(setup.acPointsPerDecade * std::log10(setup.acStop / setup.acStart)) +
                   1;
        case Analysis::OperatingPoint:
            break;
    }
    return 1;
}

// The least size of the binary results file: per point a double for each vector and for the
// sweep, two for a complex one.
double ResultsBytes(const SimulationSetup& setup, size_t vectors) {
    const double perValue = setup.analysis == Analysis::AcSweep ? 16 : 8;
    return SweepPoints(setup) * double(vectors + 1) * perValue;
}

// Whether an element line of an independent source (V or I, in the netlist or in a component's
// own subcircuit) has an AC magnitude.
bool HasAcSource(std::string_view netlist) {
    size_t begin = 0;
    while (begin < netlist.size()) {
        size_t end = netlist.find('\n', begin);
        if (end == std::string_view::npos) {
            end = netlist.size();
        }
        std::string line(1, ' ');
        line += platform::AsciiLower(netlist.substr(begin, end - begin));
        line += ' ';
        if ((line[1] == 'v' || line[1] == 'i') && line.find(" ac ") != std::string::npos) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// A line ngspice takes for a command rather than for the circuit: a comment that begins "*#"
// (run as a control command), a control block, or a file read in. The netlist is made of
// checked parts that never hold one; one that does all the same stops the run.
bool RunsAsCommand(std::string_view netlist) {
    size_t begin = 0;
    while (begin < netlist.size()) {
        size_t end = netlist.find('\n', begin);
        if (end == std::string_view::npos) {
            end = netlist.size();
        }
        std::string_view line = netlist.substr(begin, end - begin);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        const std::string head = platform::AsciiLower(line.substr(0, 8));
        for (const char* word : {"*#", ".control", ".endc", ".inc", ".lib"}) {
            if (head.starts_with(word)) {
                return true;
            }
        }
        begin = end + 1;
    }
    return false;
}

}  // namespace

Deck BuildDeck(const Project& project, const SimulationSetup& setup) {
    return BuildDeck(project, setup, ComputeConnectivity(project));
}

Deck BuildDeck(const Project& project, const SimulationSetup& setup, const Connectivity& nets) {
    Deck deck;
    const netlist::ObjectIndex objects(project);

    // The components' own models, checked again: a file may carry any bytes. A refused one
    // leaves its component out, which stops the run.
    const std::vector<SpiceComponentModel> models = ComponentSpiceModels(project);
    // Which components use each model, to tell ngspice's words about a model by them.
    for (const SpiceComponentModel& m : models) {
        const SchematicObject* o = objects.Find(m.componentId);
        if (!m.refused.empty() || o == nullptr) {
            continue;
        }
        auto& [written, users] = deck.models[platform::AsciiLower(m.name)];
        written = m.name;
        users += (users.empty() ? "" : ", ") + netlist::Reference(*o);
    }

    NetlistReport report;
    SpiceDeckNames names;
    std::string netlist = SpiceNetlist(project, nets, models, report, names);

    // What stops a run: the design check's simulation rules as errors.
    const bool hasGround =
        std::any_of(nets.nets.begin(), nets.nets.end(), [](const Net& n) { return n.ground; });
    bool hasParts = false;
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        hasParts = hasParts || IsCircuitPart(project.objects[i]);
    }
    if (!hasParts) {
        deck.problems.push_back("the project has no components to simulate");
    } else if (!hasGround) {
        deck.problems.push_back("the project has no ground net (GND), which a simulation needs");
    }
    for (const LeftOutComponent& l : report.leftOut) {
        deck.problems.push_back(l.reference + ": " + l.reason);
    }
    if (RunsAsCommand(netlist)) {
        deck.problems.push_back("the netlist holds a line that ngspice would run as a command");
    }
    if (hasParts && report.components == 0 && report.leftOut.empty()) {
        deck.problems.push_back("the project has no component that is a circuit element");
    }
    // A sweep of more points than a run can hold would only fill the memory until the time
    // limit; an AC sweep without a source of AC gives nothing but zeros.
    if (setup.analysis == Analysis::Transient && setup.tranStop / setup.tranStep > kMaxPoints) {
        deck.problems.push_back("the transient would have more than " +
                                std::to_string(int(kMaxPoints / 1e6)) +
                                " million points: take a larger step or a shorter time");
    }
    const bool tooManyAcPoints =
        setup.analysis == Analysis::AcSweep && SweepPoints(setup) > kMaxAcPoints;
    if (tooManyAcPoints) {
        deck.problems.push_back("the AC sweep would have more than " +
                                std::to_string(int(kMaxAcPoints / 1e6)) +
                                " million points: take fewer points per decade or a narrower "
                                "range");
    }
    if (setup.analysis == Analysis::AcSweep && hasParts && !HasAcSource(netlist)) {
        deck.problems.push_back(
            "an AC sweep needs a source with an AC magnitude, such as a voltage source of "
            "\"DC 0 AC 1\"");
    }

    // The writer ends its netlist with ".end"; the analysis and the control block go before it.
    const std::string end = ".end\n";
    if (netlist.size() >= end.size() && netlist.ends_with(end)) {
        netlist.resize(netlist.size() - end.size());
    }
    // Binary data: writing every value as text took ngspice twice as long as the simulation
    // itself, and reading it back as long again.
    deck.text = netlist + AnalysisLine(setup) + "\n.control\nset filetype=binary\nrun\nwrite " +
                kResultsFile + "\n.endc\n.end\n";

    for (size_t i = 0; i < nets.nets.size(); ++i) {
        if (!nets.nets[i].ground && i < names.nodes.size()) {
            deck.signals.push_back(
                {"v(" + platform::AsciiLower(names.nodes[i]) + ")", false, nets.nets[i].name});
        }
    }
    for (size_t i = 0; i < nets.nets.size() && i < names.nodes.size(); ++i) {
        if (!nets.nets[i].ground) {
            deck.nets.emplace(platform::AsciiLower(names.nodes[i]), nets.nets[i].name);
        }
    }
    for (const SpiceDeckNames::Source& e : names.elements) {
        if (const SchematicObject* o = objects.Find(e.componentId)) {
            deck.components.emplace(platform::AsciiLower(e.element), netlist::Reference(*o));
        }
    }
    for (const SpiceDeckNames::Source& s : names.voltageSources) {
        const SchematicObject* o = objects.Find(s.componentId);
        deck.signals.push_back({"i(" + platform::AsciiLower(s.element) + ")", true,
                                o != nullptr ? netlist::Reference(*o) : s.element});
    }
    // Results that cannot be written whole are refused before the run.
    deck.resultsBytes = ResultsBytes(setup, deck.signals.size());
    const std::string tooLarge = ResultsSizeProblem(deck.resultsBytes, kMaxResultsBytes);
    const bool tooManyPoints = setup.analysis == Analysis::Transient
                                   ? setup.tranStop / setup.tranStep > kMaxPoints
                                   : tooManyAcPoints;
    if (!tooLarge.empty() && !tooManyPoints) {
        deck.problems.push_back(tooLarge);
    }
    return deck;
}

std::string ByteSize(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, bytes < (1 << 20) ? "%.0f KiB" : "%.0f MiB",
                  bytes < (1 << 20) ? bytes / 1024 : bytes / (1 << 20));
    return text;
}

std::string ResultsSizeProblem(double bytes, uint64_t limit) {
    if (bytes <= double(limit)) {
        return {};
    }
    return "the results would take at least " + ByteSize(bytes) + ", more than the " +
           ByteSize(double(limit)) +
           " a run may write: simulate fewer points (a larger step, a shorter time, fewer points "
           "per decade or a narrower range)";
}

}  // namespace kes::ngspice

namespace kes {

std::vector<std::string> SimulationProblems(const Project& project) {
    return ngspice::BuildDeck(project, GetSimulationSetup(project)).problems;
}

std::vector<std::string> SimulationProblems(const Project& project, const Connectivity& nets) {
    return ngspice::BuildDeck(project, GetSimulationSetup(project), nets).problems;
}

}  // namespace kes
