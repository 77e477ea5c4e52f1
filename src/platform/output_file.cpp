#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace kes::platform {
namespace {

// What makes two names the same file: the device and inode of an existing file, or, for a name
// that does not exist yet, the device and inode of its directory and the file name in it.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // only for a file that does not exist
};

bool SameFile(const Identity& a, const Identity& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

// False when nothing can be said (a directory that cannot be examined): such a name cannot be
// written either, so it protects nothing.
bool IdentityOf(const ReplacedFile& file, Identity& out) {
    if (file.exists) {
        out = {true, file.status.st_dev, file.status.st_ino, {}};
        return true;
    }
    const std::string directory = file.directory.empty() ? std::string("./") : file.directory;
    struct stat info;
    if (Sys().lstat((directory + ".").c_str(), &info) != 0) {
        return false;
    }
    out = {false, info.st_dev, info.st_ino, file.destination.substr(file.directory.size())};
    return true;
}

bool IdentityOfName(const std::string& path, Identity& out) {
    if (path == "-") {
        struct stat info;
        if (Sys().fstat(STDIN_FILENO, &info) != 0) {
            return false;
        }
        out = {true, info.st_dev, info.st_ino, {}};
        return true;
    }
    ReplacedFile file;
    return !path.empty() && FindReplacedFile(path, file) && IdentityOf(file, out);
}

// The protected name that is the same file as the output, or nullptr.
const std::string* ProtectedMatch(const Identity& output, const std::vector<std::string>& protect) {
    for (const std::string& name : protect) {
        Identity other;
        if (IdentityOfName(name, other) && SameFile(output, other)) {
            return &name;
        }
    }
    return nullptr;
}

std::string Cause(int error) {
    return std::strerror(error);
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() {
    const int saved = errno;
    if (fd_ >= 0 && kind_ != Kind::StandardOutput) {
        CloseFile(fd_);
    }
    fd_ = -1;
    if (!temp_.empty()) {
        DeleteFile(temp_);
        temp_.clear();
    }
    kind_ = Kind::None;
    errno = saved;
}

int OutputFile::Descriptor() const {
    return fd_;
}

std::string OutputFile::WriteError(int error) const {
    return "cannot write " + name_ + ": " + Cause(error);
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& protect,
                      std::string& error) {
    Discard();
    name_ = path == "-" ? std::string("standard output") : PrintableName(path);
    auto refuse = [&](const std::string& why) {
        error = "cannot write " + name_ + ": " + why;
        return false;
    };
    if (path.empty()) {
        return refuse("the name is empty");
    }
    auto refuseProtected = [&](const Identity& output) {
        const std::string* match = ProtectedMatch(output, protect);
        if (match == nullptr) {
            return false;
        }
        if (*match == path) {
            refuse("it is the input file");
        } else {
            refuse("it is the same file as the input " + PrintableName(*match));
        }
        return true;
    };

    if (path == "-") {
        struct stat info;
        if (Sys().fstat(STDOUT_FILENO, &info) != 0) {
            return refuse(Cause(errno));
        }
        // "> input" has already emptied the input before the command ran, but ">> input" would
        // still append to it.
        if (refuseProtected({true, info.st_dev, info.st_ino, {}})) {
            return false;
        }
        kind_ = Kind::StandardOutput;
        fd_ = STDOUT_FILENO;
        return true;
    }

    ReplacedFile target;
    if (!FindReplacedFile(path, target)) {
        return refuse(Cause(errno));
    }
    if (!target.exists && target.missingError != ENOENT) {
        return refuse(Cause(target.missingError));
    }
    const mode_t type = target.status.st_mode & S_IFMT;
    if (target.exists) {
        if (type == S_IFDIR) {
            return refuse("it is a directory");
        }
        if (type == S_IFSOCK) {
            return refuse("it is a socket");
        }
        if (type != S_IFREG && type != S_IFCHR && type != S_IFIFO) {
            return refuse("it is not a regular file, a character device or a FIFO");
        }
    }
    Identity identity;
    if (IdentityOf(target, identity) && refuseProtected(identity)) {
        return false;
    }

    if (type == S_IFCHR || type == S_IFIFO) {
        // Renaming a file over a device or FIFO would replace it; it receives the data itself.
        // A FIFO's open waits for its reader, as any writer's does, unless the caller cannot
        // wait: then a FIFO without a reader fails at once (ENXIO) and the writes that follow
        // block again, as on any FIFO.
        const bool noWait = type == S_IFIFO && refuseUnreadFifo_;
        const int fd = Sys().open(target.destination.c_str(),
                                  O_WRONLY | O_NOCTTY | O_CLOEXEC | (noWait ? O_NONBLOCK : 0), 0);
        if (fd < 0) {
            return refuse(noWait && errno == ENXIO ? std::string("no program reads from it")
                                                   : Cause(errno));
        }
        if (noWait && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            const int cause = errno;
            CloseFile(fd);
            return refuse(Cause(cause));
        }
        struct stat opened;
        const bool examined = Sys().fstat(fd, &opened) == 0;
        const int cause = errno;
        if (!examined || opened.st_dev != target.status.st_dev ||
            opened.st_ino != target.status.st_ino) {
            CloseFile(fd);
            return refuse(examined ? "it changed while it was opened" : Cause(cause));
        }
        kind_ = Kind::Direct;
        fd_ = fd;
        return true;
    }

    // A file that may not be written is not replaced behind its owner's back, though the
    // directory would allow the rename.
    if (target.exists && Sys().access(target.destination.c_str(), W_OK) != 0) {
        return refuse(Cause(errno));
    }
    const int fd = CreateTempFile(target.directory, temp_);
    if (fd < 0) {
        temp_.clear();
        return refuse(Cause(errno));
    }
    kind_ = Kind::Replace;
    fd_ = fd;
    destination_ = target.destination;
    directory_ = target.directory.empty() ? std::string("./") : target.directory;
    mode_ = target.exists ? target.status.st_mode & 07777 : NewFileMode();
    return true;
}

bool OutputFile::Write(std::string_view data, std::string& error) {
    if (fd_ < 0) {
        error = "cannot write " + name_ + ": it is not open";
        return false;
    }
    if (!WriteAll(fd_, data.data(), data.size())) {
        error = WriteError(errno);
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string& error) {
    auto fail = [&](int cause) {
        error = WriteError(cause);
        Discard();
        return false;
    };
    switch (kind_) {
        case Kind::None:
            error = "cannot write " + name_ + ": it is not open";
            return false;
        case Kind::StandardOutput:
            // Standard output stays open for whatever the program prints after it.
            kind_ = Kind::None;
            fd_ = -1;
            return true;
        case Kind::Direct: {
            // Devices and FIFOs take no fsync; a late write error still shows at close.
            const int fd = fd_;
            fd_ = -1;
            kind_ = Kind::None;
            if (!CloseFile(fd)) {
                error = WriteError(errno);
                return false;
            }
            return true;
        }
        case Kind::Replace:
            break;
    }
    if (!FlushFile(fd_)) {
        return fail(errno);
    }
    // The temporary file was made private, as the file it replaces may be; only the complete
    // file gets the replaced file's permission bits (a new file's usual ones), before the
    // rename.
    if (Sys().fchmod(fd_, mode_) != 0) {
        return fail(errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (!CloseFile(fd)) {
        return fail(errno);
    }
    if (!RenameFile(temp_, destination_)) {
        return fail(errno);
    }
    temp_.clear();
    kind_ = Kind::None;
    FlushDirectory(directory_);
    return true;
}

}  // namespace kes::platform
