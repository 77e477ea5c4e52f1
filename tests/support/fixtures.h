// Builders and helpers shared by the tests: records, whole projects, temporary directories and
// raw file access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/project.h"
#include "platform/platform.h"

namespace kes::test {

void SetText(char16_t* field, size_t capacity, std::u16string_view text);

SchematicObject Wire(uint32_t id, uint32_t page, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
SchematicObject Bus(uint32_t id, uint32_t page, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
SchematicObject Junction(uint32_t id, uint32_t page, int32_t x, int32_t y);
SchematicObject Component(uint32_t id, uint32_t page, int32_t x, int32_t y, uint32_t symbol,
                          std::u16string_view reference, std::u16string_view value = u"",
                          uint32_t rotation = 0);
SchematicObject Label(uint32_t id, uint32_t page, int32_t x, int32_t y, std::u16string_view text);

// A valid project with the given number of pages (ids 1..pages), a fixed identifier and no
// objects.
std::unique_ptr<Project> NewProject(uint32_t pages = 1);

// Appends an object straight into the table (no transaction), raising nextObjectId as needed.
void Append(Project& project, const SchematicObject& object);

// 128 pages and 2048 objects of every kind, with surrogate pairs in texts, units behind
// terminators and page names of 127 units; valid.
std::unique_ptr<Project> FullProject();

bool SameBytes(const Project& a, const Project& b);

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
    std::vector<std::string> Names() const;  // sorted entry names

  private:
    std::string path_;
};

std::u16string Wide(std::string_view utf8);
std::string Narrow(std::u16string_view text);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a shell command line and collects what it printed and its exit code.
struct ProgramResult {
    int code;
    std::string out, err;
};
ProgramResult RunCommand(const std::string& commandLine);
// A whole file as text, and text as a whole file.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// A field of pdfinfo's report for a PDF file ("Pages", "Title"...), or "" when it has none.
std::string PdfInfo(const std::string& path, const std::string& field);
// The directory of the programs under test (bin/ of the build).
std::string BinDir();
// kestrine-cli of the build run with args (a shell command line's rest).
ProgramResult Cli(const std::string& args);

// Restores the real system calls when a test that replaced some of them ends.
struct SystemCallsGuard {
    ~SystemCallsGuard() { platform::ResetSystemCalls(); }
};

}  // namespace kes::test
