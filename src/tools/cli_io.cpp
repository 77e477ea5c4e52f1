// What every subcommand of kestrine-cli reads and writes through: the project file read
// strictly, the outputs it may not overwrite, and the check that what it printed arrived.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/project.h"
#include "document/project_file.h"
#include "partsdb/isql_home.h"
#include "partsdb/partsdb.h"
#include "platform/json_text.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/utf8.h"

#include "cli.h"

std::string FieldText(const char16_t* text, size_t capacity) {
    return kes::platform::FieldUtf8(text, capacity);
}

std::string JsonString(std::string_view s) {
    return kes::platform::JsonString(s, kes::platform::JsonReader::Terminal);
}

namespace {

std::string Printable(const char* file) {
    return kes::platform::PrintableName(file);
}

// Why the reader refused file, in a script's words. The reader's messages are the editor's, which
// end by reassuring the user about the project still open there and say "project" for any file;
// here the file's own state is the answer where it explains the refusal.
std::string ReadFailure(const char* file, const char16_t* message) {
    if (std::u16string_view(message) == kes::kInvalidFileMessage) {
        return "invalid, damaged, or unsupported project file";
    }
    struct stat info;
    if (::stat(file, &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "it is a directory";
    }
    if (!S_ISREG(info.st_mode)) {
        return "it is not a regular file";
    }
    if (::access(file, R_OK) != 0) {
        return std::strerror(errno);
    }
    return FieldText(message, 512);  // the reader's own cause (no memory, no descriptor left)
}

}  // namespace

bool ReadCliProject(const char* file, kes::Project& project, unsigned* version) {
    std::u16string path;
    if (!kes::platform::Utf8ToUtf16(file, path)) {
        std::fprintf(stderr, "kestrine-cli: cannot read %s: the file name is not valid UTF-8\n",
                     Printable(file).c_str());
        return false;
    }
    char16_t message[512];
    if (!kes::ReadProjectFile(path.c_str(), project, message, 512, version)) {
        std::fprintf(stderr, "kestrine-cli: cannot read %s: %s\n", Printable(file).c_str(),
                     ReadFailure(file, message).c_str());
        return false;
    }
    return true;
}

// Exit 0 only when what was printed reached its destination (a full disk or a closed pipe is a
// failure the caller must see).
int Finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrine-cli: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

std::vector<std::string> ProtectedFiles(std::vector<std::string> inputs, const char* homeNamed) {
    std::vector<std::string> files = std::move(inputs);
    auto add = [&files](const std::string& home) {
        for (std::string& f : kes::PartsDatabaseFiles(home)) {
            files.push_back(std::move(f));
        }
    };
    if (homeNamed != nullptr && *homeNamed != 0) {
        add(homeNamed);
    }
    char editor[kes::kIsqlHomeBytes];
    if (kes::ResolveIsqlHome(editor, sizeof editor)) {
        add(editor);
    }
    return files;
}

bool StandardOutputAllowed(const std::vector<std::string>& protect) {
    // Only a regular file can be one of the inputs; a terminal that is also standard input (an
    // import typed in) is no conflict.
    struct stat info;
    if (::fstat(STDOUT_FILENO, &info) == 0 && !S_ISREG(info.st_mode)) {
        return true;
    }
    kes::platform::OutputFile out;
    std::string error;
    if (!out.Open("-", protect, error)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
        return false;
    }
    return true;
}
