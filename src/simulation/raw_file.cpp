// What ngspice says and writes: its printed errors and its raw data file.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "netlist/names.h"
#include "platform/platform.h"
#include "simulation/ngspice.h"

namespace kes::ngspice {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// What ngspice prints when a run has failed, most telling first. Node and element names never
// hold a blank, so a phrase of several words is never a name of the circuit's.
constexpr std::string_view kModelErrors[] = {"can't find model",
                                             "unable to find definition of model",
                                             "could not find a valid modelname",
                                             "unknown model",
                                             "unknown subckt",
                                             "no such model"};
constexpr std::string_view kSolverErrors[] = {"singular matrix", "timestep too small",
                                              "no convergence", "iteration limit reached",
                                              "too many iterations without convergence"};
constexpr std::string_view kGenericErrors[] = {
    "error:", "error on line", "simulation interrupted due to error", "fatal error"};

// anywhere: the phrase anywhere in the line; otherwise at its start or after a blank.
template <size_t N>
bool Matches(const std::string& lower, const std::string_view (&phrases)[N], bool anywhere) {
    for (std::string_view phrase : phrases) {
        const size_t at = lower.find(phrase);
        std::string blankFirst(1, ' ');
        blankFirst += phrase;
        if (at != std::string::npos &&
            (anywhere || at == 0 || lower.find(blankFirst) != std::string::npos)) {
            return true;
        }
    }
    return false;
}

// A line for a status line: blanks collapsed, control characters shown, kept short.
std::string Tidy(std::string_view line) {
    std::string out;
    for (char c : Trim(line)) {
        if (c == '\t' || c == ' ') {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    out = netlist::CommentText(out);
    if (out.size() > 300) {
        out.resize(300);
        out += "...";
    }
    return out;
}

bool ParseDouble(std::string_view text, double& value) {
    text = Trim(text);
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool FindError(std::string_view output, std::string& line) {
    const std::vector<std::string_view> lines = Lines(output);
    std::vector<std::string> lower;
    lower.reserve(lines.size());
    for (std::string_view l : lines) {
        lower.push_back(platform::AsciiLower(Trim(l)));
    }
    for (int group = 0; group < 3; ++group) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool found = group == 0   ? Matches(lower[i], kModelErrors, true)
                               : group == 1 ? Matches(lower[i], kSolverErrors, true)
                                            : Matches(lower[i], kGenericErrors, false);
            if (!found) {
                continue;
            }
            line = Tidy(lines[i]);
            // "... from line" and "Error on line 4:" go on with the line concerned.
            if (line.ends_with(":") || lower[i].ends_with("from line")) {
                for (size_t j = i + 1; j < lines.size(); ++j) {
                    if (!Trim(lines[j]).empty()) {
                        line += ' ';
                        line += Tidy(lines[j]);
                        break;
                    }
                }
            }
            return true;
        }
    }
    return false;
}

namespace {

bool NameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '#' || c == '.';
}

// A name of the project's as it goes into a sentence: quoted where it holds a blank.
std::string Named(const std::string& name) {
    return name.find_first_of(" \t") == std::string::npos ? name : "\"" + name + "\"";
}

// The project's name for one word of ngspice's, or the word itself.
std::string ProjectName(std::string_view word, const Deck& deck) {
    const std::string lower = platform::AsciiLower(word);
    const auto same = [&lower](const std::string& name) {
        return platform::AsciiLower(name) == lower;
    };
    if (lower.ends_with("#branch")) {
        const auto it = deck.components.find(lower.substr(0, lower.size() - 7));
        if (it != deck.components.end()) {
            return "the current of " + Named(it->second);
        }
    }
    if (const auto it = deck.nets.find(lower); it != deck.nets.end()) {
        return same(it->second) ? std::string(word) : Named(it->second);
    }
    if (const auto it = deck.components.find(lower); it != deck.components.end()) {
        return same(it->second) ? std::string(word) : Named(it->second);
    }
    // Inside a component's own subcircuit: "xu1.3", "xu1.r2".
    const size_t dot = lower.find('.');
    if (dot != std::string::npos && dot > 0) {
        if (const auto it = deck.components.find(lower.substr(0, dot));
            it != deck.components.end()) {
            return Named(it->second) + std::string(word.substr(dot));
        }
    }
    return std::string(word);
}

}  // namespace

std::string InProjectNames(std::string_view line, const Deck& deck) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        if (!NameCharacter(line[i])) {
            out += line[i++];
            continue;
        }
        size_t end = i;
        while (end < line.size() && NameCharacter(line[end])) {
            ++end;
        }
        size_t wordEnd = end;
        while (wordEnd > i && line[wordEnd - 1] == '.') {
            --wordEnd;  // a full stop ends a sentence, not a name
        }
        out += ProjectName(line.substr(i, wordEnd - i), deck);
        out += line.substr(wordEnd, end - wordEnd);
        i = end;
    }
    return out;
}

std::vector<ModelWarning> FindModelWarnings(std::string_view output) {
    // "Warning: Model issue on line 6 :", the card ("  .model dx d(is=1e-14 beta=2) ..."), then
    // what is wrong with it.
    const std::vector<std::string_view> lines = Lines(output);
    std::vector<ModelWarning> warnings;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (platform::AsciiLower(lines[i]).find("model issue on line") == std::string::npos) {
            continue;
        }
        size_t card = i + 1;
        while (card < lines.size() && Trim(lines[card]).empty()) {
            ++card;
        }
        size_t said = card + 1;
        while (said < lines.size() && Trim(lines[said]).empty()) {
            ++said;
        }
        if (said >= lines.size()) {
            break;
        }
        std::string_view words = Trim(lines[card]);
        if (!platform::AsciiLower(words).starts_with(".model")) {
            continue;
        }
        words = Trim(words.substr(6));
        const std::string model(words.substr(0, words.find_first_of(" \t(")));
        ModelWarning w{platform::AsciiLower(model), Tidy(lines[said])};
        const bool known = std::any_of(warnings.begin(), warnings.end(), [&w](const auto& k) {
            return k.model == w.model && k.text == w.text;
        });
        if (!known) {
            warnings.push_back(std::move(w));
        }
        i = said;
    }
    return warnings;
}

bool ReadRawFile(std::string_view bytes, Analysis analysis, const std::vector<Signal>& signals,
                 SimulationResults& results, std::string& error,
                 const std::function<void(size_t)>& read) {
    results = {};
    results.analysis = analysis;
    // The file is read line by line as it lies: it may be large, and a list of its lines would
    // cost as much memory again.
    std::string_view rest = bytes;
    auto next = [&rest](std::string_view& line) {
        if (rest.empty()) {
            return false;
        }
        const size_t end = rest.find('\n');
        line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return true;
    };
    std::string_view line;
    bool complex = false;
    size_t variables = 0;
    bool haveVariables = false;
    bool values = false;
    bool binary = false;
    double pointsAnnounced = 0;
    std::vector<std::string> names;
    while (!values && next(line)) {
        const std::string_view l = Trim(line);
        if (l.starts_with("Flags:")) {
            complex = Trim(l.substr(6)).starts_with("complex");
        } else if (l.starts_with("No. Points:")) {
            // A count beyond what a double holds exactly (infinity included) is no count: no
            // file holds that many points, and the message could not name it.
            if (!ParseDouble(l.substr(11), pointsAnnounced) || pointsAnnounced < 1 ||
                pointsAnnounced > 0x1p53 || pointsAnnounced != std::floor(pointsAnnounced)) {
                error = "its number of points is not one";
                return false;
            }
        } else if (l.starts_with("No. Variables:")) {
            double n;
            if (!ParseDouble(l.substr(14), n) || n < 1 || n > 1e6 || n != std::floor(n)) {
                error = "its number of variables is not one";
                return false;
            }
            variables = size_t(n);
            haveVariables = true;
        } else if (l == "Variables:") {
            if (!haveVariables) {
                error = "it lists variables before their number";
                return false;
            }
            for (size_t v = 0; v < variables; ++v) {
                if (!next(line)) {
                    error = "its list of variables is cut short";
                    return false;
                }
                // index, name, type (and more), separated by tabs or blanks
                std::vector<std::string> words;
                std::string word;
                for (char c : line) {
                    if (c == '\t' || c == ' ' || c == '\r') {
                        if (!word.empty()) {
                            words.push_back(word);
                        }
                        word.clear();
                    } else {
                        word += c;
                    }
                }
                if (!word.empty()) {
                    words.push_back(word);
                }
                if (words.size() < 2 || words[0] != std::to_string(v)) {
                    error = "its list of variables is not in order";
                    return false;
                }
                names.push_back(platform::AsciiLower(words[1]));
            }
        } else if (l == "Values:" || l == "Binary:") {
            values = true;
            binary = l == "Binary:";
        }
    }
    if (!values || names.empty() || names.size() != variables) {
        error = "it has no list of variables or no values";
        return false;
    }
    // What it announces is what a whole file holds: a file cut short (by the size limit, or a
    // full disk) is told apart from a short run by it.
    if (pointsAnnounced < 1) {
        error = "it does not say how many points it holds";
        return false;
    }
    // The sweep is the first variable, except for an operating point.
    const bool sweep = analysis != Analysis::OperatingPoint;
    if (sweep && names[0] != (analysis == Analysis::Transient ? "time" : "frequency")) {
        error = "its first variable is not the sweep";
        return false;
    }
    // Which column feeds which trace.
    std::unordered_map<std::string, size_t> column;
    for (size_t v = 0; v < names.size(); ++v) {
        column.emplace(names[v], v);
    }
    std::vector<size_t> traceColumn;
    for (const Signal& s : signals) {
        const auto it = column.find(s.vector);
        if (it == column.end()) {
            continue;  // a net that no element touches has no vector
        }
        results.traces.push_back(
            {(s.current ? "I(" : "V(") + s.target + ")", s.current, s.target, {}, {}});
        traceColumn.push_back(it->second);
    }
    // Room for the points the header announces, as far as the file can hold them.
    const double room = std::min(pointsAnnounced, double(rest.size() / (8 * variables)));
    if (sweep && room >= 1) {
        results.x.reserve(size_t(room));
        for (SignalTrace& t : results.traces) {
            t.values.reserve(size_t(room));
            if (analysis == Analysis::AcSweep) {
                t.phase.reserve(size_t(room));
            }
        }
    }
    std::vector<double> re(variables), im(variables);
    size_t points = 0;
    size_t reported = 0;  // bytes behind the reader, as read last heard
    // One point's values, read into re and im, into the traces.
    const auto take = [&] {
        if (sweep) {
            results.x.push_back(re[0]);
        }
        for (size_t t = 0; t < results.traces.size(); ++t) {
            const size_t c = traceColumn[t];
            SignalTrace& trace = results.traces[t];
            if (analysis == Analysis::AcSweep) {
                trace.values.push_back(20 * std::log10(std::hypot(re[c], im[c])));
                trace.phase.push_back(std::atan2(im[c], re[c]) * 180 / std::numbers::pi);
            } else {
                trace.values.push_back(re[c]);
            }
        }
        ++points;
    };
    // Binary data: each point's values as doubles of this machine, two (real and imaginary) for
    // each variable of a complex plot.
    const size_t width = complex ? 2 * sizeof(double) : sizeof(double);
    for (size_t k = 0;
         binary && double(k) < pointsAnnounced && rest.size() >= (k + 1) * variables * width; ++k) {
        const char* at = rest.data() + k * variables * width;
        for (size_t v = 0; v < variables; ++v, at += width) {
            std::memcpy(&re[v], at, sizeof(double));
            im[v] = 0;
            if (complex) {
                std::memcpy(&im[v], at + sizeof(double), sizeof(double));
            }
        }
        take();
        if (!sweep) {
            break;  // an operating point is one point
        }
        if (read && k * variables * width - reported >= (1u << 20)) {
            reported = k * variables * width;
            read(bytes.size() - rest.size() + reported);
        }
    }
    while (!binary && double(points) < pointsAnnounced) {
        // One point: "INDEX<tab>VALUE", then one "<tab>VALUE" line for each further variable.
        bool more = next(line);
        while (more && Trim(line).empty()) {
            more = next(line);
        }
        if (!more) {
            break;
        }
        bool whole = true;
        for (size_t v = 0; v < variables && whole; ++v) {
            if (v > 0 && !next(line)) {
                whole = false;
                break;
            }
            std::string_view field = Trim(line);
            if (v == 0) {
                const size_t tab = field.find_first_of("\t ");
                double index;
                whole = tab != std::string_view::npos && ParseDouble(field.substr(0, tab), index) &&
                        index == double(points);
                field = whole ? Trim(field.substr(tab)) : field;
            }
            if (!whole) {
                break;
            }
            im[v] = 0;
            if (complex) {
                const size_t comma = field.find(',');
                whole = comma != std::string_view::npos &&
                        ParseDouble(field.substr(0, comma), re[v]) &&
                        ParseDouble(field.substr(comma + 1), im[v]);
            } else {
                whole = ParseDouble(field, re[v]);
            }
        }
        if (!whole) {
            if (points == 0) {
                error = "its values cannot be read";
                return false;
            }
            break;  // a point cut short: the count below says so
        }
        take();
        if (!sweep) {
            break;  // an operating point is one point
        }
        if (read && bytes.size() - rest.size() - reported >= (1u << 20)) {
            reported = bytes.size() - rest.size();
            read(reported);
        }
    }
    if (points == 0) {
        error = "it holds no results";
        return false;
    }
    if (double(points) < pointsAnnounced) {
        error = "it ends after " + std::to_string(points) + " of its " +
                std::to_string(uint64_t(pointsAnnounced)) + " points";
        return false;
    }
    return true;
}

}  // namespace kes::ngspice
