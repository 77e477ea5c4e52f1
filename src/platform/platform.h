// The operating-system calls the editor's core needs: files, paths, randomness and text
// conversion. Everything below goes through one table of system calls so a test can make any
// single call fail and watch how the caller copes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kes::platform {

// Every system call the file layer makes. The defaults are the C library's; tests replace single
// entries (and restore them with ResetSystemCalls).
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*lstat)(const char* path, struct stat* info);
    int (*fchmod)(int fd, mode_t mode);
    int (*chmod)(const char* path, mode_t mode);
    int (*access)(const char* path, int mode);
    int (*fstat)(int fd, struct stat* info);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    char* (*getcwd)(char* buffer, size_t size);
    ssize_t (*getrandom)(void* buffer, size_t size, unsigned flags);
};

SystemCalls& Sys();
void ResetSystemCalls();

// The longest full path the editor accepts, in UTF-16 units including the terminator.
inline constexpr size_t kMaxPathUnits = 260;

// "%s (system error %d: %s)." with the error number and its description.
std::string SystemErrorText(const char* text, int error);

// ---- text -------------------------------------------------------------------------------------
// Strict conversions: overlong forms, encoded surrogates, unpaired surrogates, truncated
// sequences and code points above U+10FFFF are refused. The buffer forms write at most capacity
// units and fail (EILSEQ / ERANGE in errno) rather than cut a text.
bool DecodeUtf8(std::string_view in, char16_t* out, size_t capacity, size_t& written);
bool EncodeUtf8(std::u16string_view in, char* out, size_t capacity, size_t& written);
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);

// The text with ASCII A-Z made lower case and every other byte kept: for names and keywords
// that compare without regard to ASCII case (file extensions, options, SQL words).
std::string AsciiLower(std::string_view text);

// Length of a zero-terminated UTF-16 text, looking at no more than capacity units.
size_t TextLength(const char16_t* text, size_t capacity);

// Copies text into a caller's message buffer, cut at its capacity and always terminated. A null
// buffer or a capacity of 0 receives nothing.
void SetMessage(char16_t* buffer, size_t capacity, std::u16string_view text);
void SetMessage(char16_t* buffer, size_t capacity, std::string_view utf8Text);

// ---- paths ------------------------------------------------------------------------------------
// The absolute form of path: relative paths are taken from the current directory, "." and ".."
// components and repeated separators are folded away. fileNameStart is the index where the last
// component begins; it equals the length when the path names a directory (ends in '/').
bool FullPath(std::u16string_view path, std::u16string& out, size_t& fileNameStart);

// Follows a chain of symbolic links from path to the name that finally receives the data, even
// when that file does not exist yet. Gives path itself when it is no link.
bool ResolveLinks(const std::string& path, std::string& out);

// ---- files ------------------------------------------------------------------------------------
// Where a file written through a temporary file and renamed lands: links are followed to the name
// that finally receives the data (a link stays a link), whose directory (ending in '/') takes the
// temporary file. exists says whether a file is there now, with its status (whose permission bits
// the replacement keeps); when it is not, missingError holds lstat's errno. False with errno when
// the links cannot be followed.
struct ReplacedFile {
    std::string destination;
    std::string directory;
    bool exists = false;
    struct stat status {};
    int missingError = 0;
};
bool FindReplacedFile(const std::string& path, ReplacedFile& out);

// Creates a new, empty file named kscXXXX.tmp (four hexadecimal digits) in directory, which must
// end with '/'. The file is made exclusively, so an existing file is never reused, and readable by
// its owner alone (0600): what is written into it may be a private file's new contents, so the
// caller gives it its final permission bits only when it is complete, before the rename. Returns
// the open, writable descriptor or -1 with errno set.
int CreateTempFile(const std::string& directory, std::string& pathOut);

// The permission bits a file created now with the usual 0666 receives: 0666 less the process's
// file mode creation mask. A file written through a temporary file and renamed to a new name gets
// these, as one created in place would.
mode_t NewFileMode();

bool WriteAll(int fd, const void* data, size_t size);  // a short write fails with ENOSPC
bool FlushFile(int fd);
bool CloseFile(int fd);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
// Makes a rename in directory durable; a file system that cannot flush directories is no error.
void FlushDirectory(const std::string& directory);

// Memory that reads as zero bytes and takes room only where it is written: the system gives a
// page on its first write, so a large record whose room is mostly unused (a project's field
// block) is neither cleared nor held. nullptr with errno when there is none. FreeZeroed takes
// the same size.
void* AllocateZeroed(size_t size);
void FreeZeroed(void* memory, size_t size);
// Makes size bytes at memory (inside an AllocateZeroed block) zero again: the pages from the first
// that starts among them to the end of the last that holds one go back to the system, to be given
// anew, zeroed, only when written again. The bytes after them on that last page must be zero.
void ReleaseZeroed(void* memory, size_t size);

// 16 bytes from the system's random source, never all zero.
bool RandomIdentifier(uint8_t out[16]);

}  // namespace kes::platform
