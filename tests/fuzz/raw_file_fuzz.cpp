// The reader of the simulator's raw data files on any bytes, as each analysis reads them: it
// never crashes, hangs or reads out of bounds, and a file it accepts gives one value of every
// trace for each point of the sweep (and a phase for each of an AC sweep's).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/ngspice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kes::Analysis;
    // Vectors of both kinds, one that files often hold and one that they never do.
    static const std::vector<kes::ngspice::Signal> signals = {{"v(in)", false, "IN"},
                                                              {"v(out)", false, "OUT"},
                                                              {"v(gone)", false, "GONE"},
                                                              {"i(v1)", true, "V1"}};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (Analysis analysis : {Analysis::OperatingPoint, Analysis::Transient, Analysis::AcSweep}) {
        kes::SimulationResults results;
        std::string error;
        size_t lastRead = 0;
        const auto read = [&](size_t behind) {
            if (behind > size || behind < lastRead)
                std::abort();  // only ever forward, and within the file
            lastRead = behind;
        };
        if (!kes::ngspice::ReadRawFile(bytes, analysis, signals, results, error, read)) {
            if (error.empty())
                std::abort();  // a refusal always says why
            continue;
        }
        const size_t points = analysis == Analysis::OperatingPoint ? 1 : results.x.size();
        if (points == 0 || results.analysis != analysis ||
            (analysis == Analysis::OperatingPoint && !results.x.empty()))
            std::abort();
        for (const kes::SignalTrace& trace : results.traces) {
            if (trace.values.size() != points ||
                trace.phase.size() != (analysis == Analysis::AcSweep ? points : 0))
                std::abort();
        }
    }
    return 0;
}
