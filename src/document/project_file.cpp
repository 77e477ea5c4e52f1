#include "document/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/extensions.h"
#include "platform/platform.h"

namespace kes {
namespace {

using platform::Sys;

uint32_t U32At(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool ReadU32(FileReader& file, uint32_t& value) {
    unsigned char b[4];
    if (!ReadExact(file, b, 4)) {
        return false;
    }
    value = U32At(b);
    return true;
}

// An object record in the file is the in-memory record itself, field for field: the base part is
// the first seven fields and the extension the remaining four, all little-endian.
static_assert(std::endian::native == std::endian::little,
              "the project file is read and written as the machine's own records");
static_assert(offsetof(SchematicObject, symbol) == kObjectBaseBytes);
static_assert(sizeof(SchematicObject) == kObjectBaseBytes + kObjectExtensionBytes);

bool ReadObject(FileReader& file, unsigned version, SchematicObject& o) {
    auto* bytes = reinterpret_cast<unsigned char*>(&o);
    if (!ReadExact(file, bytes, kObjectBaseBytes)) {
        return false;
    }
    if (version == 2 && o.kind > 1) {
        return false;
    }
    if (version >= 3 && o.kind >= 2) {
        return ReadExact(file, bytes + kObjectBaseBytes, kObjectExtensionBytes);
    }
    return true;
}

// The extension section: a count of records, each an object id (0 for the project) and a count
// of fields, each a tag, a length and the bytes. Records are in ascending object id and fields in
// ascending tag, and there is at least one of each, so the writer's bytes are the only spelling
// of a project. The objects are read by now, so every field can be checked against its object.
bool ReadExtensionSection(FileReader& file, Project& p) {
    uint32_t records;
    if (!ReadU32(file, records) || records < 1 || records > p.objectCount + 1) {
        return false;
    }
    std::string bytes;
    bool firstRecord = true;
    uint32_t lastId = 0;
    for (uint32_t r = 0; r < records; ++r) {
        uint32_t objectId, fields;
        if (!ReadU32(file, objectId) || !ReadU32(file, fields) || fields < 1 ||
            fields > kFieldTagCount || (!firstRecord && objectId <= lastId)) {
            return false;
        }
        firstRecord = false;
        lastId = objectId;
        uint32_t lastTag = 0;
        for (uint32_t f = 0; f < fields; ++f) {
            uint32_t tag, length;
            if (!ReadU32(file, tag) || !ReadU32(file, length) || tag <= lastTag ||
                tag > kFieldTagCount || length > kMaxFieldBytes) {
                return false;
            }
            lastTag = tag;
            bytes.resize(length);
            const auto fieldTag = static_cast<FieldTag>(tag);
            if (!ReadExact(file, bytes.data(), length) || !ValidateFieldBytes(fieldTag, bytes) ||
                !FieldFitsObject(p, objectId, fieldTag) ||
                !FieldSet(p, objectId, fieldTag, bytes)) {
                return false;
            }
        }
    }
    return true;
}

// Everything after the file is open: false means the contents are not a valid project.
bool ReadContents(FileReader& file, Project& p) {
    unsigned char header[8];
    if (!ReadExact(file, header, sizeof header) ||
        std::memcmp(header, kFileMagic, sizeof kFileMagic) != 0) {
        return false;
    }
    const unsigned version = header[6];
    if (version < 1 || version > kNewestFileVersion || header[7] != 0) {
        return false;
    }
    file.version = version;
    if (!ReadExact(file, p.identifier, sizeof p.identifier) || !ReadU32(file, p.nextPageId) ||
        !ReadU32(file, p.pageCount) || p.pageCount > kMaxPages) {
        return false;
    }
    for (uint32_t i = 0; i < p.pageCount; ++i) {
        PageEntry& page = p.pages[i];
        unsigned char head[8];
        char name[kMaxPageNameBytes];
        if (!ReadExact(file, head, sizeof head)) {
            return false;
        }
        page.id = U32At(head);
        const uint32_t length = U32At(head + 4);
        if (length < 1 || length > kMaxPageNameBytes || !ReadExact(file, name, length) ||
            std::memchr(name, 0, length) != nullptr) {
            return false;
        }
        size_t units;
        if (!platform::DecodeUtf8({name, length}, page.name, kPageNameUnits - 1, units)) {
            return false;
        }
    }
    p.nextObjectId = 1;
    if (version >= 2) {
        if (!ReadU32(file, p.nextObjectId) || !ReadU32(file, p.objectCount) ||
            p.objectCount > kMaxObjects) {
            return false;
        }
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            if (!ReadObject(file, version, p.objects[i])) {
                return false;
            }
        }
    }
    if (version >= 4 && !ReadExtensionSection(file, p)) {
        return false;
    }
    unsigned char extra;
    if (ReadExact(file, &extra, 1) || file.failed) {
        return false;  // a trailing byte, or the end of file could not be confirmed
    }
    return ValidateProject(p);
}

// Collects the file in a block and hands it to the system in large writes.
class FileWriter {
  public:
    explicit FileWriter(int fd) : fd_(fd) {}
    bool Put(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        while (size > 0) {
            if (used_ == sizeof buffer_ && !Drain()) {
                return false;
            }
            size_t n = std::min(size, sizeof buffer_ - used_);
            std::memcpy(buffer_ + used_, p, n);
            used_ += n;
            p += n;
            size -= n;
        }
        return true;
    }
    bool PutU32(uint32_t v) { return Put(&v, sizeof v); }
    bool Drain() {
        bool ok = platform::WriteAll(fd_, buffer_, used_);
        used_ = 0;
        return ok;
    }

  private:
    int fd_;
    size_t used_ = 0;
    unsigned char buffer_[64 * 1024];
};

}  // namespace

bool ReadExact(FileReader& file, void* buffer, size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        if (file.position == file.length) {
            if (file.failed) {
                return false;
            }
            ssize_t n = Sys().read(file.fd, file.buffer, sizeof file.buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                file.failed = n < 0;
                return false;
            }
            file.position = 0;
            file.length = static_cast<size_t>(n);
        }
        size_t n = std::min(size, file.length - file.position);
        std::memcpy(out, file.buffer + file.position, n);
        file.position += n;
        out += n;
        size -= n;
    }
    return true;
}

namespace {

// blank: scratch is all zero bytes already, and so needs no clearing.
bool ReadInto(const char16_t* path, Project& scratch, bool blank, char16_t* message,
              size_t capacity, unsigned* version) {
    std::string narrow;
    if (path == nullptr || !platform::Utf16ToUtf8(path, narrow)) {
        platform::SetMessage(message, capacity,
                             platform::SystemErrorText("Cannot open project", EILSEQ));
        return false;
    }
    // Only a regular file is read: a pipe or a device could keep the reader waiting for good,
    // so the file is opened without waiting and its type checked first.
    int fd = Sys().open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd >= 0) {
        struct stat info;
        int error = 0;
        if (Sys().fstat(fd, &info) != 0) {
            error = errno;
        } else if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
        } else if (!S_ISREG(info.st_mode)) {
            error = EINVAL;
        }
        if (error != 0) {
            Sys().close(fd);
            fd = -1;
            errno = error;
        }
    }
    if (fd < 0) {
        platform::SetMessage(message, capacity,
                             platform::SystemErrorText("Cannot open project", errno));
        return false;
    }
    auto file = std::unique_ptr<FileReader>(new (std::nothrow) FileReader);
    if (file == nullptr) {
        Sys().close(fd);
        platform::SetMessage(message, capacity, u"Not enough memory to open the project.");
        return false;
    }
    file->fd = fd;
    if (!blank) {
        std::memset(&scratch, 0, sizeof scratch);
    }
    bool ok = ReadContents(*file, scratch);
    Sys().close(fd);  // read-only: nothing can be lost when closing fails
    if (!ok) {
        platform::SetMessage(message, capacity, std::u16string_view(kInvalidFileMessage));
        return false;
    }
    if (version != nullptr) {
        *version = file->version;
    }
    platform::SetMessage(message, capacity, std::u16string_view());
    return true;
}

}  // namespace

bool ReadProjectFileInto(const char16_t* path, Project& scratch, char16_t* message, size_t capacity,
                         unsigned* version) {
    return ReadInto(path, scratch, false, message, capacity, version);
}

bool ReadProjectFileIntoBlank(const char16_t* path, Project& blank, char16_t* message,
                              size_t capacity) {
    return ReadInto(path, blank, true, message, capacity, nullptr);
}

bool ReadProjectFile(const char16_t* path, Project& out, char16_t* message, size_t capacity,
                     unsigned* version) {
    // The caller's project stays untouched unless the whole file is good, so the file is read
    // into a scratch record first.
    auto scratch = std::unique_ptr<Project>(new (std::nothrow) Project);
    if (scratch == nullptr) {
        platform::SetMessage(message, capacity, u"Not enough memory to open the project.");
        return false;
    }
    if (!ReadProjectFileInto(path, *scratch, message, capacity, version)) {
        return false;
    }
    std::memcpy(&out, scratch.get(), sizeof out);
    return true;
}

bool WriteProjectData(int fd, const Project& project) {
    // The oldest version that holds the project, so that older builds read what they can.
    uint8_t version = 2;
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        if (project.objects[i].kind >= 2) {
            version = 3;
        }
    }
    const std::vector<FieldView> fields = LiveFields(project);
    if (!fields.empty()) {
        version = 4;
    }
    auto w = std::unique_ptr<FileWriter>(new (std::nothrow) FileWriter(fd));
    if (w == nullptr) {
        errno = ENOMEM;
        return false;
    }
    const unsigned char header[8] = {'K', 'S', 'C', 'H', 'M', 0, version, 0};
    if (!w->Put(header, sizeof header) || !w->Put(project.identifier, 16) ||
        !w->PutU32(project.nextPageId) || !w->PutU32(project.pageCount)) {
        return false;
    }
    for (uint32_t i = 0; i < project.pageCount; ++i) {
        const PageEntry& page = project.pages[i];
        char name[512];
        size_t length;
        if (!platform::EncodeUtf8({page.name, platform::TextLength(page.name, kPageNameUnits)},
                                  name, sizeof name, length)) {
            return false;
        }
        if (!w->PutU32(page.id) || !w->PutU32(static_cast<uint32_t>(length)) ||
            !w->Put(name, length)) {
            return false;
        }
    }
    if (!w->PutU32(project.nextObjectId) || !w->PutU32(project.objectCount)) {
        return false;
    }
    for (uint32_t i = 0; i < project.objectCount; ++i) {
        const SchematicObject& o = project.objects[i];
        if (!w->Put(&o, o.kind >= 2 ? sizeof o : kObjectBaseBytes)) {
            return false;
        }
    }
    if (version == 4) {
        uint32_t records = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            records += i == 0 || fields[i].objectId != fields[i - 1].objectId;
        }
        if (!w->PutU32(records)) {
            return false;
        }
        for (size_t i = 0; i < fields.size();) {
            size_t end = i;
            while (end < fields.size() && fields[end].objectId == fields[i].objectId) {
                ++end;
            }
            if (!w->PutU32(fields[i].objectId) || !w->PutU32(static_cast<uint32_t>(end - i))) {
                return false;
            }
            for (; i < end; ++i) {
                const std::string_view bytes = fields[i].bytes;
                if (!w->PutU32(static_cast<uint32_t>(fields[i].tag)) ||
                    !w->PutU32(static_cast<uint32_t>(bytes.size())) ||
                    !w->Put(bytes.data(), bytes.size())) {
                    return false;
                }
            }
        }
    }
    return w->Drain() && platform::FlushFile(fd);
}

}  // namespace kes
