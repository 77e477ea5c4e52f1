/*
 * Runs ngspice on a project's circuit in a private temporary folder and turns what it prints and
 * writes into a SimulationOutcome; it also checks one model text on its own, finds the simulator,
 * and writes results as CSV or JSON. RunSimulation refuses bad input first, then writes the deck
 * into a RunDirectory, runs the process there, gathers model warnings and any printed error, and
 * only then maps the raw file with ResultsFile and hands it to ReadRawFile. A callback passed to
 * ReadRawFile lets ResultsFile drop pages the reader has passed. RunDirectory removes the folder
 * with everything in it when the outcome is returned.
 */
#include "simulation/simulation.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/csv_text.h"
#include "platform/json_text.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "simulation/model_text.h"
#include "simulation/ngspice.h"

namespace kes {
namespace {

// A model check runs a circuit of a few elements: a text that makes it take longer is no model
// ngspice can check.
constexpr double kModelCheckSeconds = 10;

// Shown both when no simulator is found on the path and when starting it fails with ENOENT or
// EACCES.
constexpr const char* kInstallText =
    "ngspice is not installed. Install it with: sudo apt install ngspice";

// A fresh private directory for one run, removed with everything in it when the run ends.
class RunDirectory {
  public:
    // On failure path_ stays empty and error_ keeps mkdtemp's errno; callers test path().empty()
    // before using the folder. When temp_directory_path fails, /tmp is used instead.
    RunDirectory() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) {
            base = "/tmp";
        }
        std::string pattern = (base / "kestrine-sim-XXXXXX").string();
        // mkdtemp fills in the six X's inside pattern's own buffer and creates the folder with
        // mode 0700, so the edited pattern is the path.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        } else {
            error_ = errno;
        }
    }
    // The error_code form of remove_all is used, so a folder that cannot be removed never makes
    // the destructor throw.
    ~RunDirectory() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    // A copy would remove the same folder a second time when it is destroyed.
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    const std::string& path() const { return path_; }
    int error() const { return error_; }

  private:
    std::string path_;
    int error_ = 0;
};

// The folder the run's folder was made in, as the user knows it.
std::string TemporaryFolder(const RunDirectory& dir) {
    // For a run folder "/tmp/kestrine-sim-abc123" this gives "/tmp", the folder named in messages
    // about free room.
    return std::filesystem::path(dir.path()).parent_path().string();
}

// Writes a new file of the directory; false with errno.
bool WriteNew(const std::string& path, std::string_view bytes) {
    // O_EXCL and O_NOFOLLOW make the open fail when the name already exists or is a symbolic link,
    // so only a file this call made is written; 0600 keeps it to the user.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes also counts as failure, so the loop cannot spin; errno is saved
        // across close so the caller's strerror reports the write's own error.
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        done += size_t(n);
    }
    // The result of close counts too, since a write error may only show when the file is closed.
    return ::close(fd) == 0;
}

// A regular file the simulator wrote, mapped rather than copied: it may be large. Its writer
// has ended before it is read.
class ResultsFile {
  public:
    ResultsFile() = default;
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;
    // An empty file is never mapped, so data_ stays null and there is nothing to unmap.
    ~ResultsFile() {
        if (data_ != nullptr) {
            ::munmap(data_, size_);
        }
    }
    // False when there is no such file, or it is no regular file of a size ngspice may write.
    bool Open(const std::string& path, uint64_t limit) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            return false;
        }
        struct stat info;
        bool ok =
            ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= limit;
        // An empty regular file still succeeds with no mapping; bytes() is then empty and
        // ReadRawFile reports that it holds no results.
        if (ok && info.st_size > 0) {
            // The mapping outlives the descriptor, so fd is closed on every path once this is
            // done.
            void* data = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            ok = data != MAP_FAILED;
            if (ok) {
                data_ = data;
                size_ = size_t(info.st_size);
            }
        }
        ::close(fd);
        return ok;
    }
    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }
    // The pages before offset are read and done with: out of memory until read again.
    void Release(size_t offset) {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        // Rounded down to whole pages so the page holding offset stays: with 4096-byte pages,
        // offset 10000 releases the first 8192 bytes. Pages of this private read-only mapping that
        // are dropped are read from the file again if touched.
        const size_t whole = offset / page * page;
        if (data_ != nullptr && whole > 0) {
            ::madvise(data_, whole, MADV_DONTNEED);
        }
    }

  private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

// The room left for files in the folder, in bytes; unknown is taken as plenty.
double FreeBytes(const std::string& dir) {
    // f_bavail counts blocks free to an unprivileged user; times the fragment size that gives
    // bytes. When statvfs fails, infinity makes every room check pass.
    struct statvfs info;
    if (::statvfs(dir.c_str(), &info) != 0) {
        return std::numeric_limits<double>::infinity();
    }
    return double(info.f_bavail) * double(info.f_frsize);
}

// access checks with the process's real user and group, so this is true only when that user may
// run the regular file.
bool Executable(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Twelve significant digits in general form: 2.5 gives "2.5", 1e-7 gives "1e-07". NaN and
// infinities get words of their own because to_chars with a precision is not asked to spell them.
std::string Number(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    char text[32];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

// The shortest text that reads back to the same double, in the C locale's form whatever the
// process's locale.
void AppendExactNumber(std::string& out, double value) {
    // With no format or precision, to_chars gives the shortest text that reads back exactly; a NaN
    // or infinity comes out as "nan", "inf" or "-inf" in a CSV cell.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

// The results in JSON are a file for scripts.
std::string JsonText(std::string_view s) {
    return platform::JsonString(s, platform::JsonReader::Script);
}

// JSON has no infinity and no NaN: a magnitude of nothing at all (-inf dB) is null.
std::string JsonNumber(double value) {
    // Finite values use Number's twelve significant digits, not the exact text the CSV uses.
    return std::isfinite(value) ? Number(value) : "null";
}

std::string JsonList(const std::vector<double>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i ? ", " : "") + JsonNumber(values[i]);
    }
    return out + "]";
}

// OperatingPoint falls through to the return after the switch, so it and any other value give
// "op".
const char* AnalysisWord(Analysis analysis) {
    switch (analysis) {
        case Analysis::Transient:
            return "transient";
        case Analysis::AcSweep:
            return "ac";
        case Analysis::OperatingPoint:
            break;
    }
    return "op";
}

// A model warning in the project's names: "D1, D2: model DX: ...", "U1: model dy: ..." for a
// model inside a component's subcircuit.
std::string ModelWarningText(const ngspice::ModelWarning& w, const ngspice::Deck& deck) {
    // deck.models is looked up by the lowercased model name from ngspice; the pair gives the
    // model's shown name (first) and its users (second).
    if (const auto it = deck.models.find(w.model); it != deck.models.end()) {
        return it->second.second + ": model " + it->second.first + ": " + w.text;
    }
    // Otherwise the part before the first colon is tried as a component's ngspice name, and the
    // rest is the model's name inside its subcircuit.
    const size_t colon = w.model.find(':');
    if (colon != std::string::npos) {
        if (const auto it = deck.components.find(w.model.substr(0, colon));
            it != deck.components.end()) {
            return it->second + ": model " + w.model.substr(colon + 1) + ": " + w.text;
        }
    }
    return "model " + w.model + ": " + w.text;
}

// A line that uses a checked .model as its element, on nodes n1, n2...; empty for a model type
// no element of the netlist takes.
std::string ModelUser(const SpiceModelInfo& info) {
    // Each element gets its full count of terminals: a diode n1 and ground, a BJT or JFET n1 n2
    // ground, a MOSFET n1 n2 with source and bulk at ground, a VDMOS n1 n2 ground. Only n1 and n2
    // are ever used, matching the caller's default of two resistors.
    if (info.type == "D") {
        return "D1 n1 0 " + info.name;
    }
    if (info.type == "NPN" || info.type == "PNP" || info.type == "NJF" || info.type == "PJF") {
        return std::string(info.type == "NJF" || info.type == "PJF" ? "J1" : "Q1") + " n1 n2 0 " +
               info.name;
    }
    if (info.type == "NMOS" || info.type == "PMOS") {
        return "M1 n1 n2 0 0 " + info.name;
    }
    if (info.type == "VDMOS") {
        return "M1 n1 n2 0 " + info.name;
    }
    return {};
}

}  // namespace

std::vector<std::string> SimulatorModelWarnings(std::string_view modelText,
                                                const std::string& ngspice) {
    SpiceModelInfo info;
    std::string reason;
    // A text that does not parse gives no warnings here; its reason is left to the caller's own
    // parse.
    if (!ParseSpiceModelText(modelText, info, reason)) {
        return {};
    }
    // ngspice reads a model only where an element uses it: the model's element (or the
    // subcircuit) on nodes tied to ground through high resistances.
    std::string user;
    // Two nodes cover every element ModelUser writes; a subcircuit instead gets one node per port.
    size_t nodes = 2;
    if (info.subcircuit) {
        user = "X1";
        for (size_t n = 1; n <= info.ports; ++n) {
            user += " n" + std::to_string(n);
        }
        user += " " + info.name;
        nodes = info.ports;
    } else {
        user = ModelUser(info);
    }
    if (user.empty()) {
        return {};
    }
    // The first line of a SPICE deck is its title. Each node then gets a 1 GΩ resistor to ground
    // so none floats, for example R1 n1 0 1e9 and R2 n2 0 1e9 for a transistor.
    std::string deck = "* model check\n" + user + "\n";
    for (size_t n = 1; n <= nodes; ++n) {
        deck += "R" + std::to_string(n) + " n" + std::to_string(n) + " 0 1e9\n";
    }
    deck += info.text + ".op\n.end\n";
    RunDirectory dir;
    // Any failure to set up the check returns no warnings rather than an error.
    if (dir.path().empty() || !WriteNew(dir.path() + "/deck.cir", deck)) {
        return {};
    }
    // Nothing cancels this run: only the time limit or the 1 MiB results limit ends it early.
    const std::atomic<bool> cancel{false};
    const ngspice::ProcessRun run = ngspice::RunProcess(
        ngspice, {"-b", "-n", "deck.cir"}, dir.path(), kModelCheckSeconds, cancel, {}, 1 << 20);
    std::vector<std::string> warnings;
    for (const ngspice::ModelWarning& w : ngspice::FindModelWarnings(run.output)) {
        const size_t colon = w.model.find(':');
        // FindModelWarnings gives lowercased names: the checked model gets its own spelling back,
        // and a name from inside a subcircuit loses its prefix up to the colon.
        const std::string model = platform::AsciiLower(info.name) == w.model ? info.name
                                  : colon != std::string::npos ? w.model.substr(colon + 1)
                                                               : w.model;
        warnings.push_back("model " + model + ": " + w.text);
    }
    return warnings;
}

bool SimulatorAvailable(const std::string& ngspice, std::string& howToInstall) {
    howToInstall.clear();
    bool found = false;
    // A name with a slash is checked as a path as it stands; a bare name is searched for along
    // PATH, or along a default list when PATH is unset.
    if (ngspice.empty()) {
        found = false;
    } else if (ngspice.find('/') != std::string::npos) {
        found = Executable(ngspice);
    } else {
        const char* path = std::getenv("PATH");
        std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
        // Each PATH entry is tried in turn, an empty one meaning the current folder:
        // "/usr/bin::/bin" checks /usr/bin, then ".", then /bin.
        while (!found) {
            const size_t colon = dirs.find(':');
            std::string dir(dirs.substr(0, colon));
            found = Executable((dir.empty() ? std::string(".") : dir) + "/" + ngspice);
            if (colon == std::string_view::npos) {
                break;
            }
            dirs.remove_prefix(colon + 1);
        }
    }
    if (!found) {
        howToInstall = ngspice == "ngspice" ? std::string(kInstallText)
                                            : "the simulator " + platform::PrintableName(ngspice) +
                                                  " cannot be run; " + kInstallText;
    }
    return found;
}

SimulationOutcome RunSimulation(const Project& project, const SimulationRequest& request,
                                const std::atomic<bool>& cancel,
                                const std::function<void(std::string_view)>& progress) {
    SimulationOutcome outcome;
    // The refusals come before anything is written or run; each return sets both status and
    // message.
    if (!ValidateSimulationSetup(request.setup)) {
        outcome.status = RunStatus::Refused;
        outcome.message = "The simulation setup is not valid.";
        outcome.problems = {
            "the analysis's numbers must be above zero, the step not above the stop time, the "
            "start frequency below the stop and the points per decade from 1 to 10000"};
        return outcome;
    }
    // Written as !(x > 0) so a NaN time limit is refused as well.
    if (!(request.timeLimitSeconds > 0)) {
        outcome.status = RunStatus::Refused;
        outcome.message = "The simulation's time limit must be above zero.";
        return outcome;
    }
    // With a circuit in the request, BuildDeck is given that circuit's nets; otherwise it works
    // from the project alone.
    const ngspice::Deck deck =
        request.circuit != nullptr
            ? ngspice::BuildDeck(project, request.setup, request.circuit->nets)
            : ngspice::BuildDeck(project, request.setup);
    if (!deck.problems.empty()) {
        outcome.status = RunStatus::Refused;
        outcome.problems = deck.problems;
        outcome.message = deck.problems.size() == 1
                              ? "The simulation cannot start: " + deck.problems[0] + "."
                              : "The simulation cannot start: the design check found " +
                                    std::to_string(deck.problems.size()) + " errors.";
        return outcome;
    }
    const std::string tooLarge =
        ngspice::ResultsSizeProblem(deck.resultsBytes, request.resultsLimitBytes);
    if (!tooLarge.empty()) {
        outcome.status = RunStatus::Refused;
        outcome.problems = {tooLarge};
        outcome.message = "The simulation cannot start: " + tooLarge + ".";
        return outcome;
    }
    std::string install;
    if (!SimulatorAvailable(request.ngspice, install)) {
        outcome.status = RunStatus::NoSimulator;
        outcome.message = install;
        return outcome;
    }
    // Checked once more before any file is made; from here on RunProcess is handed the same flag.
    if (cancel.load()) {
        outcome.status = RunStatus::Cancelled;
        outcome.message = "The simulation was cancelled.";
        return outcome;
    }
    RunDirectory dir;
    if (dir.path().empty() || !WriteNew(dir.path() + "/deck.cir", deck.text)) {
        outcome.status = RunStatus::Failed;
        outcome.message = std::string("The simulation cannot start: no temporary folder (") +
                          std::strerror(dir.path().empty() ? dir.error() : errno) + ").";
        return outcome;
    }
    // Results that cannot fit in the temporary folder would be cut short.
    const double room = FreeBytes(dir.path());
    if (room < deck.resultsBytes) {
        outcome.status = RunStatus::Failed;
        outcome.message = "The simulation cannot start: the temporary folder " +
                          platform::PrintableName(TemporaryFolder(dir)) + " has room for " +
                          ngspice::ByteSize(room) + ", the results need at least " +
                          ngspice::ByteSize(deck.resultsBytes) + ".";
        return outcome;
    }
    // Batch mode, and no user's or folder's start-up file: the run depends on the deck alone.
    const ngspice::ProcessRun run =
        ngspice::RunProcess(request.ngspice, {"-b", "-n", "deck.cir"}, dir.path(),
                            request.timeLimitSeconds, cancel, progress, request.resultsLimitBytes);
    switch (run.end) {
        case ngspice::ProcessEnd::NotStarted:
            // A missing or unrunnable program at start is reported like a missing simulator, even
            // though SimulatorAvailable passed a moment before.
            outcome.status = run.startError == ENOENT || run.startError == EACCES
                                 ? RunStatus::NoSimulator
                                 : RunStatus::Failed;
            outcome.message = outcome.status == RunStatus::NoSimulator
                                  ? std::string(kInstallText)
                                  : std::string("ngspice cannot be started: ") +
                                        std::strerror(run.startError) + ".";
            return outcome;
        case ngspice::ProcessEnd::Cancelled:
            outcome.status = RunStatus::Cancelled;
            outcome.message = "The simulation was cancelled.";
            return outcome;
        case ngspice::ProcessEnd::TimedOut:
            outcome.status = RunStatus::TimedOut;
            outcome.message = "The simulation was stopped after its time limit of " +
                              Number(request.timeLimitSeconds) + " s.";
            return outcome;
        case ngspice::ProcessEnd::Exited:
            break;
    }
    // What it said of the components' own models holds for any end of the run.
    for (const ngspice::ModelWarning& w : ngspice::FindModelWarnings(run.output)) {
        outcome.warnings.push_back(ModelWarningText(w, deck));
    }
    // Its exit code says little (it is 1 after a good run too): its words and its file decide.
    std::string line;
    // A printed error decides the run before the raw file is looked at, even when ngspice wrote
    // one.
    if (ngspice::FindError(run.output, line)) {
        outcome.status = RunStatus::Failed;
        outcome.message = "The simulation failed: ngspice: " + ngspice::InProjectNames(line, deck);
        return outcome;
    }
    // Declared after dir so it is destroyed first: the file is unmapped before its folder is
    // removed.
    ResultsFile file;
    std::string error;
    if (!file.Open(dir.path() + "/" + ngspice::kResultsFile, request.resultsLimitBytes)) {
        outcome.status = RunStatus::Failed;
        // When there is no file, a signal that ended ngspice is named, since that is the likeliest
        // reason it wrote nothing.
        outcome.message = WIFSIGNALED(run.status)
                              ? "The simulation failed: ngspice ended by signal " +
                                    std::to_string(WTERMSIG(run.status)) + " and wrote no results."
                              : std::string("The simulation failed: ngspice wrote no results.");
        return outcome;
    }
    // The callback passes the offset read so far, and Release drops the pages behind it, so a
    // large mapped file does not stay whole in memory.
    if (!ngspice::ReadRawFile(file.bytes(), request.setup.analysis, deck.signals, outcome.results,
                              error, [&file](size_t read) { file.Release(read); })) {
        // A file cut short says why where the run's end tells: the size limit ended ngspice, or
        // the folder is full.
        std::string why = "the results ngspice wrote cannot be read";
        // SIGXFSZ is the signal for going past the file size limit, which this message ties to the
        // request's results limit.
        if (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGXFSZ) {
            why = "ngspice was stopped at the limit of " +
                  ngspice::ByteSize(double(request.resultsLimitBytes)) +
                  " of results a run may write; simulate fewer points";
        } else if (FreeBytes(dir.path()) < (1 << 20)) {
            why = "the temporary folder " + platform::PrintableName(TemporaryFolder(dir)) +
                  " is full";
        }
        // Cleared so no part-read results go out with a failed status.
        outcome.results = {};
        outcome.status = RunStatus::Failed;
        outcome.message = "The simulation failed: " + why + " (" + error + ").";
        return outcome;
    }
    outcome.status = RunStatus::Done;
    outcome.message = "Simulation finished.";
    return outcome;
}

std::string ResultsCsv(const SimulationResults& results) {
    std::string all;
    // This writer never refuses, so the whole table is built in memory.
    WriteResultsCsvChunks(results, [&all](std::string_view chunk) {
        all += chunk;
        return true;
    });
    return all;
}

bool WriteResultsCsvChunks(const SimulationResults& results,
                           const std::function<bool(std::string_view)>& write) {
    // Rows go out a chunk at a time: a table of millions of values is never held whole.
    constexpr size_t kChunkBytes = 256u << 10;
    // Only whole rows are added before the size test, so a row is never split between chunks; a
    // chunk may pass kChunkBytes by one row, which the extra 4096 reserved bytes allow for.
    const bool ac = results.analysis == Analysis::AcSweep;
    const bool sweep = results.analysis != Analysis::OperatingPoint;
    std::string out;
    out.reserve(kChunkBytes + 4096);
    bool first = true;
    // first is shared with the row's field lambda below and set again at the start of each row, so
    // no line begins with a comma.
    const auto header = [&](const std::string& name) {
        if (!first) {
            out += ',';
        }
        first = false;
        platform::AppendCsvCell(out, name);
    };
    if (sweep) {
        header(ac ? "frequency" : "time");
    }
    for (const SignalTrace& t : results.traces) {
        const std::string letter = t.current ? "I" : "V";
        if (ac) {
            // An AC sweep gives two columns for each trace: target OUT of a voltage gives
            // "VdB(OUT)" and "Vphase(OUT)". Other analyses use the trace's name, such as "V(OUT)".
            header(letter + "dB(" + t.target + ")");
            header(letter + "phase(" + t.target + ")");
        } else {
            header(t.name);
        }
    }
    out += "\r\n";
    // An operating point has one row and no sweep column.
    const size_t rows = sweep ? results.x.size() : 1;
    for (size_t r = 0; r < rows; ++r) {
        first = true;
        const auto field = [&](const std::vector<double>& values) {
            if (!first) {
                out += ',';
            }
            first = false;
            // A missing value still gets its comma, so later columns stay under their headers.
            if (r < values.size()) {
                AppendExactNumber(out, values[r]);  // a trace shorter than the sweep: empty
            }
        };
        if (sweep) {
            field(results.x);
        }
        for (const SignalTrace& t : results.traces) {
            field(t.values);
            if (ac) {
                field(t.phase);
            }
        }
        out += "\r\n";
        if (out.size() >= kChunkBytes) {
            if (!write(out)) {
                return false;
            }
            out.clear();
        }
    }
    // The rest goes out even when it is empty, and its result is the function's result.
    return write(out);
}

std::string ResultsJson(const SimulationResults& results) {
    // The whole text is built at once; for an operating point "x" is an empty list, and "phase"
    // appears only for an AC sweep.
    std::string out = "{\"analysis\": \"" + std::string(AnalysisWord(results.analysis)) +
                      "\",\n \"x\": " + JsonList(results.x) + ",\n \"traces\": [";
    for (size_t i = 0; i < results.traces.size(); ++i) {
        const SignalTrace& t = results.traces[i];
        out += std::string(i ? "," : "") + "\n  {\"name\": " + JsonText(t.name) +
               ", \"current\": " + (t.current ? "true" : "false") +
               ", \"target\": " + JsonText(t.target) + ", \"values\": " + JsonList(t.values);
        if (results.analysis == Analysis::AcSweep) {
            out += ", \"phase\": " + JsonList(t.phase);
        }
        out += "}";
    }
    return out + "]}\n";
}

}  // namespace kes
