// Where the parts database lives: KESTRINE_ISQL_HOME when it is set, else the directory
// isqldbhome beside the program (one level up when the program lies in a directory named bin).
#pragma once

#include <cstddef>

namespace kes {

inline constexpr size_t kIsqlHomeBytes = 260;
inline constexpr char kIsqlHomeVariable[] = "KESTRINE_ISQL_HOME";

// 1 when out holds the home directory, 0 when none could be resolved (out is then not to be
// used). size is the capacity of out in bytes, terminator included.
int ResolveIsqlHome(char* out, size_t size);

// Why ResolveIsqlHome with a buffer of size bytes gives 0 in this process, for a message: the
// variable is too long, or the program's own directory gives no home. A fixed text.
const char* UnresolvedIsqlHomeReason(size_t size = kIsqlHomeBytes);

}  // namespace kes
