#include "document/atomic_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "document/project_file.h"
#include "platform/platform.h"

namespace kes {
namespace {

using platform::SetMessage;
using platform::Sys;
using platform::SystemErrorText;

bool Fail(char16_t* message, size_t capacity, const char* text, int error) {
    SetMessage(message, capacity, SystemErrorText(text, error));
    return false;
}

// Deletes the temporary file without letting the deletion's own errno hide the cause.
void DiscardTemp(const std::string& path) {
    int saved = errno;
    platform::DeleteFile(path);
    errno = saved;
}

}  // namespace

bool SaveProjectAtomically(const char16_t* path, const Project& project, char16_t* message,
                           size_t capacity) {
    if (!ValidateProject(project)) {
        SetMessage(message, capacity, u"Project data is invalid; nothing was saved.");
        return false;
    }

    std::u16string full;
    size_t nameStart = 0;
    std::string target;
    if (path == nullptr || !platform::FullPath(path, full, nameStart) || full.empty() ||
        full.size() >= platform::kMaxPathUnits || nameStart >= full.size() ||
        !platform::Utf16ToUtf8(full, target)) {
        SetMessage(message, capacity, u"The project path is invalid or too long.");
        return false;
    }

    // A link keeps pointing where it did: the file it names receives the project, so the
    // temporary file is made beside that file and renamed over it.
    platform::ReplacedFile replaced;
    if (!platform::FindReplacedFile(target, replaced)) {
        return Fail(message, capacity, "Cannot create temporary project file", errno);
    }
    const std::string& destination = replaced.destination;
    const std::string& directory = replaced.directory;

    // Only a regular file is replaced: a rename over a device, FIFO or socket would put a
    // project file in its place (run as root, over /dev/null), and a directory cannot be.
    const bool replacing = replaced.exists;
    if (replacing && !S_ISREG(replaced.status.st_mode)) {
        return Fail(message, capacity, "Cannot replace the project file",
                    S_ISDIR(replaced.status.st_mode) ? EISDIR : EINVAL);
    }

    // A file that may not be written is not replaced behind its owner's back, though the
    // directory would allow the rename: refused before anything is written.
    if (replacing && Sys().access(destination.c_str(), W_OK) != 0) {
        return Fail(message, capacity, "Cannot replace the project file", errno);
    }

    std::string temp;
    int fd = platform::CreateTempFile(directory, temp);
    if (fd < 0) {
        return Fail(message, capacity, "Cannot create temporary project file", errno);
    }

    const bool written = WriteProjectData(fd, project);
    const int writeError = errno;
    const bool closed = platform::CloseFile(fd);
    if (!written || !closed) {
        Fail(
            message, capacity,
            written ? "Cannot close temporary project file" : "Cannot write and flush project data",
            written ? errno : writeError);
        DiscardTemp(temp);
        return false;
    }

    // The read-back's record is blank and only written where the file fills it: the field
    // block's unused room costs nothing.
    BlankProject scratch = NewBlankProject();
    if (scratch == nullptr) {
        SetMessage(message, capacity, u"Not enough memory to validate the saved project.");
        DiscardTemp(temp);
        return false;
    }
    std::u16string tempWide;
    if (!platform::Utf8ToUtf16(temp, tempWide)) {
        Fail(message, capacity, "Cannot open project", EILSEQ);
        DiscardTemp(temp);
        return false;
    }
    if (!ReadProjectFileIntoBlank(tempWide.c_str(), *scratch, message, capacity)) {
        DiscardTemp(temp);
        return false;
    }
    scratch.reset();

    // The temporary file was made private, as the project may be; the replaced file's
    // permission bits (a new file's usual ones) are set only now, before the rename: bits that
    // deny reading would have kept the check above from reading the file back.
    const mode_t mode = replacing ? replaced.status.st_mode & 07777 : platform::NewFileMode();
    if (Sys().chmod(temp.c_str(), mode) != 0) {
        Fail(message, capacity, "Cannot write temporary project file", errno);
        DiscardTemp(temp);
        return false;
    }

    if (!platform::RenameFile(temp, destination)) {
        Fail(message, capacity, "Cannot replace the project file", errno);
        DiscardTemp(temp);
        return false;
    }
    platform::FlushDirectory(directory);
    SetMessage(message, capacity, std::u16string_view());
    return true;
}

}  // namespace kes
