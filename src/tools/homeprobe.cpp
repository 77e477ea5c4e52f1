// homeprobe: prints the parts database home that the editor resolves for itself.
#include <cstdio>

#include "partsdb/isql_home.h"

int main() {
    char home[kes::kIsqlHomeBytes];
    if (!kes::ResolveIsqlHome(home, sizeof home)) {
        return 1;
    }
    std::puts(home);
    return 0;
}
