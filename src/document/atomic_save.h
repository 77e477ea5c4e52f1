// Saving never leaves a damaged or half-written project behind: the project is validated, written
// to a new temporary file beside the target, flushed, read back with the strict reader, and only
// then renamed over the target.
#pragma once

#include <cstddef>

#include "document/project.h"

namespace kes {

bool SaveProjectAtomically(const char16_t* path, const Project& project, char16_t* message,
                           size_t capacity);

}  // namespace kes
