/*
 * Builds fixed-layout schematic records and whole projects, and supplies file, process and UTF
 * conversion helpers for tests. Base zeroes an object and sets its geometry, and the kind builders
 * then add symbol, rotation and text. Append stores objects into the project's array and keeps
 * nextObjectId above every stored id. FullProject fills every page and object slot, and SameBytes
 * compares two projects as raw memory. RunCommand runs a shell line with its output captured in a
 * temporary directory, and Cli and PdfInfo go through it.
 */
#include "support/fixtures.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kes::test {

void SetText(char16_t* field, size_t capacity, std::u16string_view text) {
    // The whole field is zeroed first, so the units behind the text are zero. Longer text is cut
    // with no terminator: capacity 16 and 20 units copy 16 units and no zero.
    std::memset(field, 0, capacity * sizeof(char16_t));
    text.copy(field, std::min(text.size(), capacity));
}

namespace {
SchematicObject Base(uint32_t id, uint32_t page, ObjectKind kind, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2) {
    // Value-initialisation zeroes every field the builders do not set.
    SchematicObject o{};
    o.id = id;
    o.pageId = page;
    o.kind = static_cast<uint32_t>(kind);
    o.x1 = x1;
    o.y1 = y1;
    o.x2 = x2;
    o.y2 = y2;
    return o;
}
}  // namespace

SchematicObject Wire(uint32_t id, uint32_t page, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return Base(id, page, ObjectKind::Wire, x1, y1, x2, y2);
}
SchematicObject Bus(uint32_t id, uint32_t page, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return Base(id, page, ObjectKind::Bus, x1, y1, x2, y2);
}
SchematicObject Junction(uint32_t id, uint32_t page, int32_t x, int32_t y) {
    // Point objects store their point twice, as both (x1,y1) and (x2,y2).
    return Base(id, page, ObjectKind::Junction, x, y, x, y);
}
SchematicObject Component(uint32_t id, uint32_t page, int32_t x, int32_t y, uint32_t symbol,
                          std::u16string_view reference, std::u16string_view value,
                          uint32_t rotation) {
    SchematicObject o = Base(id, page, ObjectKind::Component, x, y, x, y);
    o.symbol = symbol;
    o.rotation = rotation;
    SetText(o.reference, kReferenceUnits, reference);
    SetText(o.value, kValueUnits, value);
    return o;
}
SchematicObject Label(uint32_t id, uint32_t page, int32_t x, int32_t y, std::u16string_view text) {
    SchematicObject o = Base(id, page, ObjectKind::Label, x, y, x, y);
    SetText(o.value, kValueUnits, text);
    return o;
}

std::unique_ptr<Project> NewProject(uint32_t pages) {
    auto p = std::make_unique<Project>();
    // A fixed identifier keeps projects built the same way byte-identical.
    for (int i = 0; i < 16; ++i) {
        p->identifier[i] = static_cast<uint8_t>(0xA0 + i);
    }
    p->nextPageId = 1;
    p->nextObjectId = 1;
    for (uint32_t i = 0; i < pages; ++i) {
        ProjectAddPage(*p);
    }
    return p;
}

void Append(Project& project, const SchematicObject& object) {
    // objectCount is post-incremented, so the object fills the first free slot.
    project.objects[project.objectCount++] = object;
    // With nextObjectId 3, appending id 7 sets it to 8; appending id 2 afterwards leaves it at 8.
    if (project.nextObjectId <= object.id) {
        project.nextObjectId = object.id + 1;
    }
}

std::unique_ptr<Project> FullProject() {
    auto p = NewProject(kMaxPages);
    // Page names of the full 127 units, some with characters outside the BMP.
    for (uint32_t i = 0; i < kMaxPages; ++i) {
        // For page 1 the prefix "Seite é😀 1 " is 12 UTF-16 units, because the emoji takes two. The
        // first pad unit, at index 12, is then 'a'+12, which is 'm'.
        std::u16string name = u"Seite \u00e9\U0001F600 " + Wide(std::to_string(i + 1)) + u" ";
        while (name.size() < 127) {
            name += static_cast<char16_t>(u'a' + (name.size() % 26));
        }
        SetText(p->pages[i].name, kPageNameUnits, name);
    }
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        // Ids step by 3 (1, 4, 7, …), so they are not contiguous.
        uint32_t id = 3 * i + 1;
        uint32_t page = 1 + i % kMaxPages;
        // Objects lie on a 97-column grid. For i=100, x=3*10-400=-370 and y=1*10-100=-90.
        int32_t x = static_cast<int32_t>(i % 97) * 10 - 400;
        int32_t y = static_cast<int32_t>(i / 97) * 10 - 100;
        SchematicObject o{};
        // Kinds cycle through wire, junction, component, label and bus.
        switch (i % 5) {
            case 0:
                o = Wire(id, page, x, y, x + 7, y);
                break;
            case 1:
                o = Junction(id, page, x, y);
                break;
            case 2: {
                std::u16string ref = u"U" + Wide(std::to_string(i));
                // The symbol index is wrapped by kSymbolCount and the rotation cycles 0 to 3.
                o = Component(id, page, x, y, i % kSymbolCount, ref, u"10k \U0001F50C", i % 4);
                o.reference[15] = u'z';  // behind the terminator: kept for components
                o.value[63] = u'q';
                break;
            }
            case 3:
                o = Label(id, page, x, y, u"NET_\u00c4\U00010348");
                // This puts a nonzero unit behind the label text's terminator.
                o.value[60] = 7;
                break;
            case 4:
                o = Bus(id, page, x, y, x, y - 12);
                break;
        }
        Append(*p, o);
    }
    // nextObjectId ends 5 beyond the highest id plus one, not directly after it.
    p->nextObjectId += 5;
    return p;
}

bool SameBytes(const Project& a, const Project& b) {
    // The comparison covers the whole structure, unused slots and padding included.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place and creates the directory.
    char pattern[] = "/tmp/kestrine-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner rights are added back on the top directory in case a test removed them. Errors are
    // swallowed, so the destructor reports nothing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    // directory_iterator's order is unspecified, so the names are sorted. Only top-level entries
    // are listed.
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string Wide(std::string_view utf8) {
    std::u16string out;
    if (!platform::Utf8ToUtf16(utf8, out)) {
        throw std::runtime_error("bad UTF-8 in a test");
    }
    return out;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    if (!platform::Utf16ToUtf8(text, out)) {
        throw std::runtime_error("bad UTF-16 in a test");
    }
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

ProgramResult RunCommand(const std::string& commandLine) {
    TempDir dir;
    // The parentheses run the whole line in a subshell, so the redirections catch the output of
    // every command in it. The files disappear when dir goes out of scope.
    std::string cmd = "( " + commandLine + " ) >" + dir.File("out") + " 2>" + dir.File("err");
    int status = std::system(cmd.c_str());
    auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    // The code is -1 when the shell did not exit normally, for example when a signal killed it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(ReadBytes(dir.File("out"))),
            text(ReadBytes(dir.File("err")))};
}

std::string BinDir() {
    const char* dir = std::getenv("KES_BIN_DIR");
    if (dir == nullptr) {
        throw std::runtime_error("KES_BIN_DIR is not set; run the tests through ctest");
    }
    return dir;
}

ProgramResult Cli(const std::string& args) {
    return RunCommand(BinDir() + "/kestrine-cli " + args);
}

std::string ReadText(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string PdfInfo(const std::string& path, const std::string& field) {
    // pdfinfo prints lines like "Pages:          3". The field "Pages" gives "3", and a failed run
    // or a missing key gives "".
    const ProgramResult r = RunCommand("pdfinfo '" + path + "'");
    const std::string key = field + ":";
    size_t at = r.out.find(key);
    if (r.code != 0 || at == std::string::npos) {
        return {};
    }
    at = r.out.find_first_not_of(' ', at + key.size());
    // With no newline after the value, the length is very large and substr takes the rest of the
    // text.
    return r.out.substr(at, r.out.find('\n', at) - at);
}

}  // namespace kes::test
