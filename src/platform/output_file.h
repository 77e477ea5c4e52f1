// The file a command writes (an export, a CSV): complete or not at all, never over one of the
// command's own inputs, and never replacing a device or FIFO by a regular file.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/printable.h"  // the names in error texts

namespace kes::platform {

// A file that a command writes. A regular file (or a new name) is written through a temporary
// file kscXXXX.tmp beside it, private while it is written, that Commit flushes, gives the
// replaced file's permission bits (a new file's usual ones) and renames over it (a symbolic link
// stays a link and its target receives the data, as the project save does); "-" is standard
// output; an existing character device or FIFO is written directly (no temporary file, no
// rename) and its write errors are reported. A directory, a socket or anything else is refused,
// as is any output that is the same file (same device and inode, followed through links) as one
// of `protect` (the command's inputs, the parts database files of the home). A protected name
// that does not exist yet is refused by name (its directory and file name), so a database's
// journal cannot be made from the output either.
//
// Error texts read "cannot write NAME: CAUSE", NAME printed as PrintableName gives it (or
// "standard output").
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // not committed: the temporary file is removed, the old file untouched
    bool Open(const std::string& path, const std::vector<std::string>& protect, std::string& error);
    // A FIFO that no program reads is refused by the next Open instead of waiting for a reader
    // (a command waits, as any writer does; a window must not hang on it).
    void RefuseUnreadFifo() { refuseUnreadFifo_ = true; }
    int Descriptor() const;                                 // where to write; -1 before Open
    bool Write(std::string_view data, std::string& error);  // all of it, or error
    bool Commit(std::string& error);  // flush (fsync for files), rename; false leaves old file

    // The output as messages name it: "standard output" for "-", else the printable path.
    const std::string& Name() const { return name_; }
    // The error text for a failed write of this output with the given errno, for callers that
    // write to Descriptor() themselves.
    std::string WriteError(int error) const;

  private:
    enum class Kind { None, StandardOutput, Direct, Replace };
    void Discard();

    Kind kind_ = Kind::None;
    int fd_ = -1;
    std::string name_;
    std::string destination_;  // the file a Replace renames over
    std::string directory_;
    std::string temp_;
    mode_t mode_ = 0;  // the permission bits the file gets at Commit
    bool refuseUnreadFifo_ = false;
};

}  // namespace kes::platform
