// homeprobe: prints the parts database home that the editor resolves for itself.
#include <cstdio>

#include "partsdb/isql_home.h"

int main() {
    char home[kes::kIsqlHomeBytes];
    if (!kes::ResolveIsqlHome(home, sizeof home)) {
        return 1;
    }
    // 0 means the line was written: a full disk or a closed pipe fails the program.
    if (std::puts(home) < 0 || std::fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}
