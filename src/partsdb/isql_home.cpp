// Kept free of everything but the C library: homeprobe links this and nothing else of ours.
#include "partsdb/isql_home.h"

#include <unistd.h>

#include <strings.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kes {

int ResolveIsqlHome(char* out, size_t size) {
    if (out == nullptr || size < 2 || size > UINT32_MAX) {
        return 0;
    }
    out[0] = 0;

    // The variable decides alone when it is set to anything but the empty text, and is taken
    // as it stands.
    const char* value = std::getenv(kIsqlHomeVariable);
    if (value != nullptr && *value != 0) {
        size_t n = std::strlen(value);
        if (n >= size) {
            return 0;
        }
        std::memcpy(out, value, n + 1);
        return 1;
    }

    char self[kIsqlHomeBytes];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof self)) {
        return 0;  // unknown, or a path that was cut
    }
    self[n] = 0;

    char* slash = std::strrchr(self, '/');
    if (slash == nullptr) {
        return 0;
    }
    *slash = 0;  // self is now the program's directory
    char* parent = std::strrchr(self, '/');
    if (parent != nullptr && strcasecmp(parent + 1, "bin") == 0) {
        *parent = 0;
    }

    char home[kIsqlHomeBytes];
    size_t length = std::strlen(self) + std::strlen("/isqldbhome");
    if (length >= sizeof home) {
        return 0;
    }
    std::strcpy(home, self);
    std::strcat(home, "/isqldbhome");
    if (length >= size) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, home, length + 1);
    return 1;
}

const char* UnresolvedIsqlHomeReason(size_t size) {
    const char* value = std::getenv(kIsqlHomeVariable);
    if (value != nullptr && *value != 0 && std::strlen(value) >= size) {
        return "KESTRINE_ISQL_HOME is too long for a home directory";
    }
    return "no home directory can be found beside the program (its path is unknown or too "
           "long); set KESTRINE_ISQL_HOME";
}

}  // namespace kes
