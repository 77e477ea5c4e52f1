#include "recovery/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <tuple>
#include <utility>

#include "document/atomic_save.h"
#include "document/project_file.h"
#include "platform/platform.h"
#include "platform/printable.h"

namespace kes::recovery {
namespace {

using platform::Sys;

constexpr size_t kMaxRecordBytes = 4096;
constexpr char kOwnerHeader[] = "kestrine-recovery-owner 1";
constexpr char kRecordHeader[] = "kestrine-recovery 1";
constexpr char kRefused[] = "refused";
constexpr time_t kUnfinishedSessionSeconds = 60;

// A small file read whole through the seam; false when it is missing, no regular file, or
// larger than limit.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& out) {
    int fd = Sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    bool ok = Sys().fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    out.clear();
    char buffer[1024];
    while (ok) {
        ssize_t n = Sys().read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(buffer, size_t(n));
        ok = out.size() <= limit;
    }
    Sys().close(fd);
    return ok;
}

// /proc files have no size of their own; they are read like any small file.
bool ReadProcFile(const std::string& path, std::string& out) {
    int fd = Sys().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    out.clear();
    char buffer[1024];
    bool ok = true;
    for (;;) {
        ssize_t n = Sys().read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(buffer, size_t(n));
        if (out.size() > kMaxRecordBytes) {
            ok = false;
            break;
        }
    }
    Sys().close(fd);
    return ok;
}

// Writes a small file by the same steps as a project: a temporary file beside it, flushed,
// renamed over it, the directory flushed.
bool WriteSmallFile(const std::string& directory, const std::string& name,
                    const std::string& text) {
    std::string temp;
    int fd = platform::CreateTempFile(directory + "/", temp);
    if (fd < 0) {
        return false;
    }
    bool ok = platform::WriteAll(fd, text.data(), text.size()) && platform::FlushFile(fd);
    ok = platform::CloseFile(fd) && ok;
    ok = ok && platform::RenameFile(temp, directory + "/" + name);
    if (!ok) {
        const int saved = errno;
        platform::DeleteFile(temp);
        errno = saved;
        return false;
    }
    platform::FlushDirectory(directory + "/");
    return true;
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool FromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.clear();
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out += char(high * 16 + low);
    }
    return true;
}

// A decimal number that fits 64 bits, digits only.
bool ParseNumber(std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    out = 0;
    for (char c : text) {
        const uint64_t digit = uint64_t(c - '0');
        if (c < '0' || c > '9' || out > (UINT64_MAX - digit) / 10) {
            return false;
        }
        out = out * 10 + digit;
    }
    return true;
}

// Splits "header\nkey=value\n..." into its values; every key of keys exactly once, no other.
bool ParseFields(std::string_view text, const char* header,
                 const std::vector<std::string_view>& keys, std::vector<std::string_view>& out) {
    if (text.size() > kMaxRecordBytes || text.empty() || text.back() != '\n') {
        return false;
    }
    out.assign(keys.size(), {});
    std::vector<bool> seen(keys.size(), false);
    bool first = true;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != header) {
                return false;
            }
            first = false;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return false;
        }
        const auto key = std::find(keys.begin(), keys.end(), line.substr(0, equals));
        if (key == keys.end() || seen[size_t(key - keys.begin())]) {
            return false;
        }
        seen[size_t(key - keys.begin())] = true;
        out[size_t(key - keys.begin())] = line.substr(equals + 1);
    }
    return std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return Sys().lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return Sys().lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info;
    return Sys().lstat(path.c_str(), &info) == 0;
}

bool IsHexDigit(char c, bool upperToo) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (upperToo && c >= 'A' && c <= 'F');
}

// The names the editor gives what it writes, and nothing else is ever deleted: a session's
// folder is "s" and 16 lower-case hexadecimal digits; in it the owner's record, two generations
// of a copy and its record, and the temporary files of the atomic writes (kscXXXX.tmp).
bool IsSessionName(std::string_view name) {
    return name.size() == 17 && name[0] == 's' &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return IsHexDigit(c, false); });
}

bool IsTempName(std::string_view name) {
    return name.size() == 11 && name.substr(0, 3) == "ksc" && name.substr(7) == ".tmp" &&
           std::all_of(name.begin() + 3, name.begin() + 7,
                       [](char c) { return IsHexDigit(c, true); });
}

bool IsSessionFileName(std::string_view name) {
    return name == "owner" || name == "1.kschm" || name == "1.rec" || name == "2.kschm" ||
           name == "2.rec" || IsTempName(name);
}

// The recovery directory itself, opened without following a link in its place: the copies live
// in a folder of the editor's own, and a link there may lead anywhere among the user's files.
int OpenRecoveryDirectory(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Makes every missing folder of path, each private to the user.
bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return IsDirectory(path);
}

// Removes the session folder name from the recovery directory root: the regular files in it
// that the editor writes there (with records false only its temporary files, for a folder whose
// owner cannot be told), then the folder, which stays when anything else is left in it. Links
// are never followed, and nothing unknown is touched.
void RemoveSession(int root, const std::string& name, bool records) {
    if (root < 0 || !IsSessionName(name)) {
        return;
    }
    const int fd = ::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view file = entry->d_name;
        if (records ? IsSessionFileName(file) : IsTempName(file)) {
            names.emplace_back(file);
        }
    }
    for (const std::string& file : names) {
        struct stat info;
        if (::fstatat(fd, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            ::unlinkat(fd, file.c_str(), 0);
        }
    }
    ::closedir(dir);
    ::unlinkat(root, name.c_str(), AT_REMOVEDIR);  // refused while anything else is in it
}

std::u16string Shown(std::u16string_view text) {
    return platform::MaskControls(std::u16string(text),
                                  platform::LineBreakers::ControlsAndSeparators);
}

std::u16string NameOf(const std::u16string& file) {
    return file.empty() ? u"Untitled project" : Shown(file);
}

std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::string GenerationName(int generation, const char* extension) {
    return std::to_string(generation) + extension;
}

}  // namespace

int IntervalFromSetting(std::string_view text, bool present) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    uint64_t value = 0;
    if (!present || !ParseNumber(text, value)) {
        return kDefaultIntervalSeconds;
    }
    return value > uint64_t(kMaxIntervalSeconds) ? kMaxIntervalSeconds : int(value);
}

// ---- the owner ---------------------------------------------------------------------------------

bool ProcessStartTicks(int pid, uint64_t& out) {
    std::string stat;
    if (pid <= 0 || !ReadProcFile("/proc/" + std::to_string(pid) + "/stat", stat)) {
        return false;
    }
    // The command's name stands in parentheses and may hold anything, spaces and ')' too; the
    // fields that follow the last ')' are plain numbers, the start time the 20th of them.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::string_view rest(stat);
    rest.remove_prefix(close + 1);
    // A process that ended but was not yet reaped by its parent (a zombie) runs no more.
    const size_t state = rest.find_first_not_of(' ');
    if (state == std::string_view::npos || rest[state] == 'Z' || rest[state] == 'X' ||
        rest[state] == 'x') {
        return false;
    }
    for (int field = 0; field < 20; ++field) {
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
        const size_t end = std::min(rest.find(' '), rest.size());
        if (field == 19) {
            std::string_view value = rest.substr(0, end);
            while (!value.empty() && value.back() == '\n') {
                value.remove_suffix(1);
            }
            return ParseNumber(value, out);
        }
        rest.remove_prefix(end);
    }
    return false;
}

bool CurrentProcess(ProcessIdentity& out) {
    out.pid = int(::getpid());
    std::string boot;
    char host[256] = {};
    if (!ProcessStartTicks(out.pid, out.startTicks) ||
        !ReadProcFile("/proc/sys/kernel/random/boot_id", boot) ||
        ::gethostname(host, sizeof host - 1) != 0) {
        return false;
    }
    while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) {
        boot.pop_back();
    }
    out.boot = boot;
    out.host = host;
    return !out.boot.empty();
}

Owner CheckOwner(const ProcessIdentity& owner, const ProcessIdentity& self) {
    if (owner.host != self.host) {
        return Owner::OtherHost;
    }
    if (owner.boot != self.boot) {
        return Owner::Gone;  // the machine was started again since: nothing of then runs
    }
    if (owner.pid == self.pid) {
        return owner.startTicks == self.startTicks ? Owner::Running : Owner::Gone;
    }
    uint64_t ticks = 0;
    if (!ProcessStartTicks(owner.pid, ticks) || ticks != owner.startTicks) {
        return Owner::Gone;  // no such process, or a later one under the same id
    }
    return Owner::Running;
}

// ---- records -----------------------------------------------------------------------------------

std::string FormatOwner(const ProcessIdentity& owner, std::u16string_view file) {
    std::string utf8;
    platform::Utf16ToUtf8(file, utf8);
    return std::string(kOwnerHeader) + "\npid=" + std::to_string(owner.pid) +
           "\nstart=" + std::to_string(owner.startTicks) + "\nboot=" + Hex(owner.boot) +
           "\nhost=" + Hex(owner.host) + "\nfile=" + Hex(utf8) + "\n";
}

namespace {

// A project's file as a record names it: hex of its UTF-8, an absolute path that fits.
bool ParseFile(std::string_view hex, std::u16string& out) {
    std::string utf8;
    if (!FromHex(hex, utf8) || !platform::Utf8ToUtf16(utf8, out)) {
        return false;
    }
    return out.empty() || (out.front() == u'/' && out.size() < platform::kMaxPathUnits &&
                           out.find(u'\0') == std::u16string::npos);
}

}  // namespace

bool ParseOwner(std::string_view text, ProcessIdentity& out, std::u16string* file) {
    std::vector<std::string_view> v;
    uint64_t pid = 0, start = 0;
    ProcessIdentity parsed;
    std::u16string parsedFile;
    if (!ParseFields(text, kOwnerHeader, {"pid", "start", "boot", "host", "file"}, v) ||
        !ParseNumber(v[0], pid) || pid == 0 || pid > 0x7FFFFFFF || !ParseNumber(v[1], start) ||
        !FromHex(v[2], parsed.boot) || !FromHex(v[3], parsed.host) || parsed.boot.empty() ||
        !ParseFile(v[4], parsedFile)) {
        return false;
    }
    if (file != nullptr) {
        *file = parsedFile;
    }
    parsed.pid = int(pid);
    parsed.startTicks = start;
    out = parsed;
    return true;
}

std::string FormatRecord(const CopyRecord& record) {
    std::string file;
    platform::Utf16ToUtf8(record.file, file);
    return std::string(kRecordHeader) + "\nsequence=" + std::to_string(record.sequence) +
           "\nwritten=" + std::to_string(record.writtenAt) + "\nfile=" + Hex(file) +
           "\nsize=" + std::to_string(record.size) + "\nhash=" + std::to_string(record.hash) + "\n";
}

bool ParseRecord(std::string_view text, CopyRecord& out) {
    std::vector<std::string_view> v;
    CopyRecord parsed;
    uint64_t written = 0;
    // The file must be one the editor could have had open: an absolute path that fits.
    if (!ParseFields(text, kRecordHeader, {"sequence", "written", "file", "size", "hash"}, v) ||
        !ParseNumber(v[0], parsed.sequence) || !ParseNumber(v[1], written) ||
        written > uint64_t(INT64_MAX) || !ParseFile(v[2], parsed.file) ||
        !ParseNumber(v[3], parsed.size) || !ParseNumber(v[4], parsed.hash)) {
        return false;
    }
    parsed.writtenAt = int64_t(written);
    out = parsed;
    return true;
}

uint64_t HashBytes(const void* data, size_t size, uint64_t hash) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ p[i]) * 1099511628211ull;
    }
    return hash;
}

bool HashFile(const std::string& path, uint64_t& size, uint64_t& hash) {
    int fd = Sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    bool ok = Sys().fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    size = 0;
    hash = HashBytes(nullptr, 0);
    static thread_local unsigned char buffer[64 * 1024];
    while (ok) {
        ssize_t n = Sys().read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        hash = HashBytes(buffer, size_t(n), hash);
        size += uint64_t(n);
    }
    Sys().close(fd);
    return ok;
}

// ---- scheduling --------------------------------------------------------------------------------

void NoteChange(Schedule& s) {
    ++s.changes;
}

bool Due(Schedule& s, double now, int intervalSeconds, bool projectOpen, bool modified) {
    if (intervalSeconds <= 0 || !projectOpen || !modified || s.changes == s.copied) {
        s.pending = false;
        return false;
    }
    if (!s.pending) {
        s.pending = true;
        s.dueAt = now + intervalSeconds;
        return false;
    }
    return now >= s.dueAt;
}

void CopyWritten(Schedule& s) {
    s.copied = s.changes;
    s.pending = false;
}

void CopyFailed(Schedule& s, double now, int intervalSeconds) {
    s.pending = true;
    s.dueAt = now + intervalSeconds;
}

void Clean(Schedule& s) {
    s.copied = s.changes;
    s.pending = false;
}

// ---- the store ---------------------------------------------------------------------------------

std::string DefaultDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/kestrine/recovery";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/kestrine/recovery";
    }
    return {};
}

Store::Store(std::string directory, ProcessIdentity self)
    : directory_(std::move(directory)), self_(std::move(self)) {
    while (directory_.size() > 1 && directory_.back() == '/') {
        directory_.pop_back();
    }
    uint8_t id[16];
    if (!platform::RandomIdentifier(id)) {
        std::memset(id, 0, sizeof id);
        std::memcpy(id, &self_.pid, sizeof self_.pid);
        std::memcpy(id + 4, &self_.startTicks, sizeof self_.startTicks);
    }
    sessionName_ = "s" + Hex(std::string_view(reinterpret_cast<char*>(id), 8));
    session_ = directory_ + "/" + sessionName_;
}

bool Store::PrepareSession(std::u16string_view file, std::u16string& error) {
    if (ownerWritten_) {
        return true;
    }
    if (directory_.empty() || directory_.front() != '/') {
        error = u"No folder for recovery copies: neither XDG_STATE_HOME nor HOME is set.";
        return false;
    }
    struct stat info;
    if (Sys().lstat(directory_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::u16string shown;
        platform::Utf8ToUtf16(directory_, shown);
        error = u"The folder for recovery copies, " + Shown(shown) +
                u", is a symbolic link, which is not followed.";
        return false;
    }
    const bool made = MakeDirectories(session_);
    if (!made || !WriteSmallFile(session_, "owner", FormatOwner(self_, file))) {
        const std::string text =
            platform::SystemErrorText(made ? "Cannot write in the folder for recovery copies"
                                           : "Cannot make the folder for recovery copies",
                                      errno);
        std::u16string shown;
        platform::Utf8ToUtf16(directory_, shown);
        platform::Utf8ToUtf16(text, error);
        error += u" The folder is " + Shown(shown) + u".";
        return false;
    }
    ownerWritten_ = true;
    return true;
}

bool Store::Write(const Project& project, std::u16string_view file, int64_t now,
                  std::u16string& error) {
    if (!PrepareSession(file, error)) {
        return false;
    }
    const int generation = 3 - lastGeneration_;
    const std::string copy = session_ + "/" + GenerationName(generation, ".kschm");
    std::u16string wide;
    char16_t message[512];
    if (!platform::Utf8ToUtf16(copy, wide)) {
        error = u"The folder for recovery copies has a name that is not UTF-8.";
        return false;
    }
    if (!SaveProjectAtomically(wide.c_str(), project, message, 512)) {
        error = message;
        return false;
    }
    CopyRecord record;
    record.sequence = sequence_ + 1;
    record.writtenAt = now;
    record.file = std::u16string(file);
    if (!HashFile(copy, record.size, record.hash) ||
        !WriteSmallFile(session_, GenerationName(generation, ".rec"), FormatRecord(record))) {
        platform::Utf8ToUtf16(platform::SystemErrorText("Cannot write the recovery record", errno),
                              error);
        return false;
    }
    sequence_ = record.sequence;
    lastGeneration_ = generation;
    return true;
}

void Store::DeleteOwn() {
    if (Exists(session_)) {
        const FdCloser root{OpenRecoveryDirectory(directory_)};
        RemoveSession(root.fd, sessionName_, true);
    }
    ownerWritten_ = false;
    lastGeneration_ = 2;
}

std::vector<LeftCopy> Store::FindLeft(std::vector<RefusedCopy>& refused) {
    std::vector<LeftCopy> left;
    std::vector<std::string> sessions;
    const FdCloser root{OpenRecoveryDirectory(directory_)};
    const int listed = root.fd < 0 ? -1 : ::dup(root.fd);
    if (DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed)) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat info;
            if (IsSessionName(name) && name != sessionName_ &&
                ::fstatat(root.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(info.st_mode)) {
                sessions.push_back(directory_ + "/" + name);
            }
        }
        ::closedir(dir);
    } else if (listed >= 0) {
        ::close(listed);
    }
    std::sort(sessions.begin(), sessions.end());

    auto scratch = std::unique_ptr<Project>(new (std::nothrow) Project);
    if (scratch == nullptr) {
        return left;
    }
    for (const std::string& folder : sessions) {
        const std::string name = folder.substr(directory_.size() + 1);
        std::string text;
        ProcessIdentity owner;
        std::u16string ownerFile;
        const bool known = ReadSmallFile(folder + "/owner", kMaxRecordBytes, text) &&
                           ParseOwner(text, owner, &ownerFile);
        if (known && CheckOwner(owner, self_) != Owner::Gone) {
            continue;  // a running editor's, or another machine's: not ours to judge
        }
        // The generations with a record that names their copy exactly, newest first.
        struct Generation {
            int number = 0;
            CopyRecord record;
            bool matches = false;
            int64_t modified = 0;  // the copy file's time, in seconds
            long modifiedNs = 0;   // and nanoseconds
        };
        std::vector<Generation> generations;
        for (int g = 1; g <= 2; ++g) {
            const std::string copy = folder + "/" + GenerationName(g, ".kschm");
            if (!IsRegularFile(copy)) {
                continue;
            }
            struct stat info {};
            Generation gen;
            gen.number = g;
            if (Sys().lstat(copy.c_str(), &info) == 0) {
                gen.modified = int64_t(info.st_mtim.tv_sec);
                gen.modifiedNs = info.st_mtim.tv_nsec;
            }
            uint64_t size = 0, hash = 0;
            gen.matches =
                ReadSmallFile(folder + "/" + GenerationName(g, ".rec"), kMaxRecordBytes, text) &&
                ParseRecord(text, gen.record) && HashFile(copy, size, hash) &&
                size == gen.record.size && hash == gen.record.hash;
            generations.push_back(std::move(gen));
        }
        if (!known && generations.empty()) {
            // Copies come only after the owner's record: a folder with neither was left by an
            // editor stopped while it made it, or is being made right now. Once it is a minute
            // old it is the former; its temporary files go, and the folder with them when
            // nothing else is in it.
            struct stat info;
            if (Sys().lstat(folder.c_str(), &info) == 0 &&
                info.st_mtime + kUnfinishedSessionSeconds < std::time(nullptr)) {
                RemoveSession(root.fd, name, false);
            }
            continue;
        }
        // A copy without a record that names it (the editor stopped between the copy and its
        // record, or the record could not be written, the disk being full) was put in place
        // whole by the atomic save: it stands on its own, with the owner's file and its time.
        for (Generation& gen : generations) {
            if (!gen.matches) {
                gen.record = {};
                gen.record.file = ownerFile;
                gen.record.writtenAt = gen.modified;
            }
        }
        // Newest first. Two copies with records go by their sequence. Otherwise by the files'
        // times; at the same time the one without a record is the newer, since a generation is
        // written only after the other one's record is in place. A copy damaged later keeps
        // its time on the disk and never passes for the newer one; a copy that the reader refuses
        // is never offered.
        auto newer = [](const Generation& a, const Generation& b) {
            if (a.matches && b.matches) {
                return a.record.sequence > b.record.sequence;
            }
            if (a.modified != b.modified || a.modifiedNs != b.modifiedNs) {
                return std::tie(a.modified, a.modifiedNs) > std::tie(b.modified, b.modifiedNs);
            }
            return !a.matches && b.matches;
        };
        if (generations.size() == 2 && newer(generations[1], generations[0])) {
            std::swap(generations[0], generations[1]);
        }
        auto moveAside = [&](const Generation& gen, std::u16string message) {
            RefusedCopy r;
            r.file = gen.record.file;
            r.writtenAt = gen.record.writtenAt;
            r.message = std::move(message);
            const std::string aside = directory_ + "/" + kRefused;
            const std::string base = aside + "/" + name + "-" + std::to_string(gen.number);
            if (MakeDirectories(aside) &&
                platform::RenameFile(folder + "/" + GenerationName(gen.number, ".kschm"),
                                     base + ".kschm")) {
                platform::RenameFile(folder + "/" + GenerationName(gen.number, ".rec"),
                                     base + ".rec");
                r.movedTo = base + ".kschm";
            } else {
                r.movedTo = folder + "/" + GenerationName(gen.number, ".kschm");
            }
            refused.push_back(std::move(r));
        };
        bool offered = false;
        bool kept = false;  // a refused copy could not be moved: the folder must stay
        // Copies without a record that the reader refused: a write cut short, nothing the user
        // made, as long as another copy of the session is offered; reported when none is.
        std::vector<std::pair<const Generation*, std::u16string>> unvouched;
        for (const Generation& gen : generations) {
            if (offered) {
                break;
            }
            if (!known) {
                // Whose it is and which file it belongs to cannot be told: kept aside.
                moveAside(gen, u"The record of the editor that wrote it is missing or damaged.");
                kept = kept || refused.back().movedTo.find(kRefused) == std::string::npos;
                continue;
            }
            const std::string copy = folder + "/" + GenerationName(gen.number, ".kschm");
            std::u16string wide;
            char16_t message[512] = {};
            if (!platform::Utf8ToUtf16(copy, wide) ||
                !ReadProjectFileInto(wide.c_str(), *scratch, message, 512)) {
                if (!gen.matches) {
                    unvouched.emplace_back(&gen, message);
                    continue;
                }
                moveAside(gen, message);
                kept = kept || refused.back().movedTo.find(kRefused) == std::string::npos;
                continue;
            }
            LeftCopy c;
            c.session = folder;
            c.copyPath = copy;
            c.record = gen.record;
            std::string file;
            struct stat info;
            if (!c.record.file.empty() && platform::Utf16ToUtf8(c.record.file, file) &&
                ::stat(file.c_str(), &info) == 0 && info.st_mtime > c.record.writtenAt) {
                c.savedLater = true;
                c.fileSavedAt = int64_t(info.st_mtime);
            }
            left.push_back(std::move(c));
            offered = true;
        }
        for (const auto& [gen, message] : unvouched) {
            if (!offered) {
                moveAside(*gen, message);
                kept = kept || refused.back().movedTo.find(kRefused) == std::string::npos;
            }
        }
        if (!offered && !kept) {
            RemoveSession(root.fd, name, known);  // nothing left in it that anyone could use
        }
    }
    std::stable_sort(left.begin(), left.end(), [](const LeftCopy& a, const LeftCopy& b) {
        return a.record.writtenAt > b.record.writtenAt;
    });
    return left;
}

void Store::Discard(const LeftCopy& copy) {
    if (copy.session.size() > directory_.size() &&
        copy.session.compare(0, directory_.size() + 1, directory_ + "/") == 0) {
        const FdCloser root{OpenRecoveryDirectory(directory_)};
        RemoveSession(root.fd, copy.session.substr(directory_.size() + 1), true);
    }
}

// ---- texts -------------------------------------------------------------------------------------

std::u16string LocalTime(int64_t secondsSinceEpoch) {
    const time_t t = time_t(secondsSinceEpoch);
    struct tm local {};
    char text[32] = "?";
    if (::localtime_r(&t, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return Ascii(text);
}

std::u16string QuestionText(const std::vector<LeftCopy>& copies) {
    if (copies.empty()) {
        return {};
    }
    auto savedLater = [](const LeftCopy& c) {
        return u"The file was saved at " + LocalTime(c.fileSavedAt) +
               u", later than this copy was written.";
    };
    const LeftCopy& first = copies.front();
    std::u16string text = u"Kestrine did not close normally. Unsaved work of " +
                          NameOf(first.record.file) + u" from " +
                          LocalTime(first.record.writtenAt) + u" can be restored.";
    if (first.savedLater) {
        text += u" " + savedLater(first);
    }
    if (copies.size() > 1) {
        text +=
            u"\n\nOther editors that did not close normally left unsaved work too. Restore opens "
            u"the one above; the others are offered again at the next start:";
        for (size_t i = 1; i < copies.size(); ++i) {
            const LeftCopy& c = copies[i];
            text += u"\n" + NameOf(c.record.file) + u" from " + LocalTime(c.record.writtenAt);
            if (c.savedLater) {
                text += u" (saved later, at " + LocalTime(c.fileSavedAt) + u")";
            }
        }
    }
    return text;
}

std::u16string RefusedText(const RefusedCopy& copy) {
    std::u16string moved;
    platform::Utf8ToUtf16(copy.movedTo, moved);
    return u"A recovery copy of " + NameOf(copy.file) +
           (copy.writtenAt != 0 ? u" from " + LocalTime(copy.writtenAt) : u"") +
           u" could not be used and was kept aside as " + Shown(moved) + u".\n\n" +
           Shown(copy.message);
}

}  // namespace kes::recovery
