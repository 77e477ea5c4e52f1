// The project reader on any bytes: it never crashes, leaks or reads out of bounds, and every file
// it accepts writes back and reads again to an equal project.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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
    auto first = std::make_unique<kes::Project>();
    char16_t message[512];
    if (!kes::ReadProjectFile(Wide(input).c_str(), *first, message, 512)) {
        return 0;
    }
    // Accepted: write it back and read it again.
    const int fd = ::open(again.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !kes::WriteProjectData(fd, *first))
        std::abort();
    ::close(fd);
    auto second = std::make_unique<kes::Project>();
    if (!kes::ReadProjectFile(Wide(again).c_str(), *second, message, 512))
        std::abort();  // what the reader took, the writer must give back readable
    if (std::memcmp(first.get(), second.get(), sizeof(kes::Project)) != 0)
        std::abort();  // and equal
    return 0;
}
