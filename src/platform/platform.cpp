#include "platform/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kes::platform {
namespace {

int DefaultOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int DefaultLstat(const char* path, struct stat* info) {
    return ::lstat(path, info);
}
int DefaultFstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}
ssize_t DefaultGetrandom(void* buffer, size_t size, unsigned flags) {
    return ::getrandom(buffer, size, flags);
}

const SystemCalls kDefaults{
    DefaultOpen, ::read,       ::write,      ::fsync,  ::close,
    ::rename,    ::unlink,     DefaultLstat, ::fchmod, ::chmod,
    ::access,    DefaultFstat, ::readlink,   ::getcwd, DefaultGetrandom,
};

SystemCalls gCalls = kDefaults;

}  // namespace

SystemCalls& Sys() {
    return gCalls;
}
void ResetSystemCalls() {
    gCalls = kDefaults;
}

std::string SystemErrorText(const char* text, int error) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s (system error %d: %s).", text, error,
                  std::strerror(error));
    return buffer;
}

// ---- paths ------------------------------------------------------------------------------------

bool FullPath(std::u16string_view path, std::u16string& out, size_t& fileNameStart) {
    std::u16string joined;
    if (path.empty() || path.front() != u'/') {
        std::vector<char> cwd(4096);
        if (Sys().getcwd(cwd.data(), cwd.size()) == nullptr) {
            return false;
        }
        std::u16string base;
        if (!Utf8ToUtf16(cwd.data(), base)) {
            errno = EILSEQ;
            return false;
        }
        joined = base + u"/";
    }
    joined.append(path);

    // Fold the components lexically, as the path is meant, not as links would resolve it.
    std::vector<std::u16string_view> parts;
    std::u16string_view rest = joined;
    while (!rest.empty()) {
        size_t slash = rest.find(u'/');
        std::u16string_view part = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == u".") {
            continue;
        }
        if (part == u"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    const bool namesDirectory = joined.back() == u'/' || parts.empty() || joined.ends_with(u"/.") ||
                                joined.ends_with(u"/..");
    out.clear();
    for (auto part : parts) {
        out += u'/';
        out += part;
    }
    if (namesDirectory) {
        out += u'/';
        fileNameStart = out.size();
    } else {
        fileNameStart = out.rfind(u'/') + 1;
    }
    return true;
}

bool ResolveLinks(const std::string& path, std::string& out) {
    out = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (Sys().lstat(out.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;  // a missing file or a plain one receives the data under this name
        }
        std::vector<char> target(4096);
        ssize_t n = Sys().readlink(out.c_str(), target.data(), target.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<size_t>(n) >= target.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(target.data(), static_cast<size_t>(n));
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        if (link.front() == '/') {
            out = link;
        } else {
            out = out.substr(0, out.rfind('/') + 1) + link;
        }
    }
    errno = ELOOP;
    return false;
}

// ---- files ------------------------------------------------------------------------------------

bool FindReplacedFile(const std::string& path, ReplacedFile& out) {
    out = ReplacedFile{};
    if (!ResolveLinks(path, out.destination)) {
        return false;
    }
    out.directory = out.destination.substr(0, out.destination.rfind('/') + 1);
    out.exists = Sys().lstat(out.destination.c_str(), &out.status) == 0;
    out.missingError = out.exists ? 0 : errno;
    return true;
}

int CreateTempFile(const std::string& directory, std::string& pathOut) {
    // Start at a random number and walk the whole 16-bit space, so two savers racing in the
    // same directory do not keep colliding and a crowded directory still finds a free name.
    uint16_t start = 0;
    if (Sys().getrandom(&start, sizeof start, 0) != static_cast<ssize_t>(sizeof start)) {
        start = static_cast<uint16_t>(::getpid());
    }
    for (uint32_t i = 0; i < 0x10000; ++i) {
        uint16_t number = static_cast<uint16_t>(start + i);
        char name[16];
        std::snprintf(name, sizeof name, "ksc%04X.tmp", number);
        std::string candidate = directory + name;
        int fd = Sys().open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            pathOut = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

mode_t NewFileMode() {
    // The kernel reports the mask without changing it; asking umask() itself means setting a
    // mask for a moment, which a file that another thread creates then would receive. That is
    // left for a kernel without the report, with a mask that can only make such a file more
    // private.
    mode_t mask = 0;
    bool known = false;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        size_t size = 0;
        ssize_t n;
        while (size < sizeof text - 1 &&
               ((n = ::read(fd, text + size, sizeof text - 1 - size)) > 0 ||
                (n < 0 && errno == EINTR))) {
            size += n > 0 ? static_cast<size_t>(n) : 0;
        }
        ::close(fd);
        text[size] = '\0';
        if (const char* line = std::strstr(text, "\nUmask:")) {
            unsigned value = 0;
            if (std::sscanf(line + 7, "%o", &value) == 1 && value <= 0777) {
                mask = static_cast<mode_t>(value);
                known = true;
            }
        }
    }
    if (!known) {
        mask = ::umask(077);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = Sys().write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FlushFile(int fd) {
    return Sys().fsync(fd) == 0;
}

bool CloseFile(int fd) {
    // After close the descriptor is gone whatever the result; EINTR must not be retried.
    return Sys().close(fd) == 0;
}

bool DeleteFile(const std::string& path) {
    return Sys().unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return Sys().rename(from.c_str(), to.c_str()) == 0;
}

void FlushDirectory(const std::string& directory) {
    int saved = errno;
    int fd = Sys().open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        Sys().fsync(fd);
        Sys().close(fd);
    }
    errno = saved;
}

void* AllocateZeroed(size_t size) {
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    // A huge page would be cleared and held whole on the first write into it.
    ::madvise(memory, size, MADV_NOHUGEPAGE);
    return memory;
}

void FreeZeroed(void* memory, size_t size) {
    if (memory != nullptr) {
        ::munmap(memory, size);
    }
}

void ReleaseZeroed(void* memory, size_t size) {
    auto* begin = static_cast<uint8_t*>(memory);
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(begin);
    auto* first = reinterpret_cast<uint8_t*>((start + page - 1) / page * page);
    auto* last = reinterpret_cast<uint8_t*>((start + size + page - 1) / page * page);
    // A private mapping reads as zero after MADV_DONTNEED; the part of a page that cannot be
    // given back (it holds bytes before memory) is cleared.
    if (first >= last || ::madvise(first, size_t(last - first), MADV_DONTNEED) != 0) {
        std::memset(begin, 0, size);
        return;
    }
    std::memset(begin, 0, size_t(first - begin));
}

bool RandomIdentifier(uint8_t out[16]) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        size_t got = 0;
        while (got < 16) {
            ssize_t n = Sys().getrandom(out + got, 16 - got, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            got += static_cast<size_t>(n);
        }
        for (int i = 0; i < 16; ++i) {
            if (out[i] != 0) {
                return true;
            }
        }
    }
    errno = EIO;  // a source that keeps giving zeros is broken
    return false;
}

}  // namespace kes::platform
