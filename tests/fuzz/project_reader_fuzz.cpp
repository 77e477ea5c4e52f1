// The project reader on any bytes: it never crashes, leaks or reads out of bounds, and every file
// it accepts writes back and reads again to an equal project, whose bytes written again are the
// same (so the writer's spelling of a project, extension fields included, is its only one).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/project.h"
#include "document/project_file.h"
#include "platform/platform.h"

namespace {

std::string TempPath(const char* name) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/kestrine-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        return std::string(made);
    }();
    return dir + "/" + name;
}

std::string Written(const std::string& path, const kes::Project& project) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !kes::WriteProjectData(fd, project))
        std::abort();
    std::string bytes;
    char block[65536];
    ssize_t n;
    ::lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, block, sizeof block)) > 0)
        bytes.append(block, size_t(n));
    if (n < 0)
        std::abort();
    ::close(fd);
    return bytes;
}

bool Put(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
}

std::u16string Wide(const std::string& path) {
    std::u16string wide;
    kes::platform::Utf8ToUtf16(path, wide);
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = TempPath("input.kschm");
    static const std::string again = TempPath("again.kschm");
    if (!Put(input, data, size))
        std::abort();
    // The records are large (the extension block alone is 2 MiB): fresh ones for every input
    // would spend the run on the system's page faults, so the same scratch records are reused.
    // ReadProjectFileInto is ReadProjectFile's reading without its copy into the caller's record.
    static kes::Project* const first = new kes::Project;
    static kes::Project* const second = new kes::Project;
    char16_t message[512];
    if (!kes::ReadProjectFileInto(Wide(input).c_str(), *first, message, 512)) {
        return 0;
    }
    // Accepted: write it back and read it again.
    const std::string bytes = Written(again, *first);
    if (!kes::ReadProjectFileInto(Wide(again).c_str(), *second, message, 512))
        std::abort();  // what the reader took, the writer must give back readable
    if (std::memcmp(first, second, sizeof(kes::Project)) != 0)
        std::abort();  // and equal
    if (Written(again, *second) != bytes)
        std::abort();  // and written again, the same bytes
    return 0;
}
