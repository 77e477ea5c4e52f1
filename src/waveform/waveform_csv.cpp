#include "waveform/waveform_csv.h"

#include "platform/output_file.h"
#include "simulation/simulation.h"

namespace kes {

bool WriteResultsCsv(const SimulationResults& results, const std::string& path,
                     std::string& error) {
    platform::OutputFile output;
    output.RefuseUnreadFifo();
    return output.Open(path, {}, error) && output.Write(ResultsCsv(results), error) &&
           output.Commit(error);
}

}  // namespace kes
