// What a simulation run gives back, as plain data: the sweep (time or frequency) and one trace
// per net voltage and voltage-source current. The editor's overlay and results window, the
// waveform window and kestrine-cli all read these records.
#pragma once

#include <string>
#include <vector>

#include "document/simulation_setup.h"

namespace kes {

struct SignalTrace {
    std::string name;            // "V(OUT)", "I(V1)": as the CSV header and the legend show it
    bool current;                // a voltage source's current rather than a net's voltage
    std::string target;          // the net's name (a voltage) or the source's reference (a current)
    std::vector<double> values;  // volts or amperes; for an AC sweep the magnitude in dB
    std::vector<double> phase;   // AC sweep only: the phase in degrees, one per point
};

struct SimulationResults {
    Analysis analysis = Analysis::OperatingPoint;
    std::vector<double> x;  // seconds (transient) or hertz (AC); empty for an operating point
    std::vector<SignalTrace> traces;  // an operating point has one value in each
};

}  // namespace kes
