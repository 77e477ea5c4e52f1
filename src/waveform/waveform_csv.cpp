#include "waveform/waveform_csv.h"

#include <charconv>

#include "platform/output_file.h"

namespace kes {
namespace {

// A field quoted where RFC 4180 asks for it: a comma, a quote or a line break inside.
void AppendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void AppendNumber(std::string& out, const std::vector<double>& values, size_t row) {
    if (row >= values.size()) {
        return;  // a trace shorter than the sweep leaves its field empty
    }
    char buffer[64];
    // The shortest text that reads back to the same double, in the C locale's form.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, values[row]);
    out.append(buffer, r.ptr);
}

// "V(OUT)" with the AC sweep's part in it: "VdB(OUT)".
std::string ColumnName(const SignalTrace& trace, std::string_view part) {
    const char letter = trace.current ? 'I' : 'V';
    return std::string(1, letter) + std::string(part) + "(" + trace.target + ")";
}

}  // namespace

std::string WaveformDataCsv(const SimulationResults& results) {
    const bool ac = results.analysis == Analysis::AcSweep;
    std::string out = ac ? "frequency" : "time";
    for (const SignalTrace& trace : results.traces) {
        out += ',';
        if (ac) {
            AppendField(out, ColumnName(trace, "dB"));
            out += ',';
            AppendField(out, ColumnName(trace, "phase"));
        } else {
            AppendField(out, trace.target.empty() ? trace.name : ColumnName(trace, ""));
        }
    }
    out += "\r\n";
    for (size_t row = 0; row < results.x.size(); ++row) {
        AppendNumber(out, results.x, row);
        for (const SignalTrace& trace : results.traces) {
            out += ',';
            AppendNumber(out, trace.values, row);
            if (ac) {
                out += ',';
                AppendNumber(out, trace.phase, row);
            }
        }
        out += "\r\n";
    }
    return out;
}

bool WriteResultsCsv(const SimulationResults& results, const std::string& path,
                     std::string& error) {
    platform::OutputFile output;
    output.RefuseUnreadFifo();
    return output.Open(path, {}, error) && output.Write(WaveformDataCsv(results), error) &&
           output.Commit(error);
}

}  // namespace kes
