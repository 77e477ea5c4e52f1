// The binary project file (.kschm): a strict reader that accepts a file only when every field is
// in range, nothing trails the last record and the result is a valid project, and the writer
// that produces exactly those bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/project.h"

namespace kes {

inline constexpr char kFileMagic[6] = {'K', 'S', 'C', 'H', 'M', 0};
inline constexpr uint32_t kMaxPageNameBytes = 511;
inline constexpr size_t kObjectBaseBytes = 28;
inline constexpr size_t kObjectExtensionBytes = 168;
inline constexpr unsigned kNewestFileVersion = 4;

inline constexpr char16_t kInvalidFileMessage[] =
    u"Invalid, damaged, or unsupported project file. The current project was preserved.";

// A read-only file with a buffer in front of it, so the reader asks the system for large blocks
// rather than for every field.
struct FileReader {
    int fd = -1;
    size_t position = 0;
    size_t length = 0;
    bool failed = false;
    unsigned version = 0;  // the header's format version, once read
    unsigned char buffer[64 * 1024];
};

// Reads exactly size bytes; false when the file fails or ends first.
bool ReadExact(FileReader& file, void* buffer, size_t size);

// version, when given, receives the file's format version (1 to 4) of a file that was read.
bool ReadProjectFile(const char16_t* path, Project& out, char16_t* message, size_t capacity,
                     unsigned* version = nullptr);

// The same reading straight into a record the caller means to throw away on failure (it is left
// in an unspecified state then); saves the second copy when the caller already holds a scratch.
bool ReadProjectFileInto(const char16_t* path, Project& scratch, char16_t* message, size_t capacity,
                         unsigned* version = nullptr);

// The same reading into a record that is still all zero bytes (NewBlankProject): only what the
// file holds is written into it, so the room the project does not use is never touched.
bool ReadProjectFileIntoBlank(const char16_t* path, Project& blank, char16_t* message,
                              size_t capacity);

// Writes the whole file from the descriptor's position and flushes it to the device. On false,
// errno tells why (EILSEQ when a page name holds an unpaired surrogate).
bool WriteProjectData(int fd, const Project& project);

}  // namespace kes
