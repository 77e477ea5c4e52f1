// kestrine-cli: checks and prints project files from scripts, without the editor.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "document/project.h"
#include "document/project_file.h"
#include "platform/platform.h"

namespace {

using kes::Project;
using kes::SchematicObject;

constexpr const char* kUsage =
    "usage: kestrine-cli check FILE | kestrine-cli info FILE [--json] | kestrine-cli --help\n";

constexpr const char* kHelp =
    "kestrine-cli: read Kestrine project files (.kschm) from the command line.\n"
    "\n"
    "  kestrine-cli check FILE        read FILE strictly; print \"ok\" and exit 0, or print\n"
    "                                 the reason on standard error and exit 1\n"
    "  kestrine-cli info FILE         print the version, identifier, counters, pages and objects\n"
    "  kestrine-cli info FILE --json  the same as one JSON document\n"
    "  kestrine-cli --help            this text\n"
    "\n"
    "Exit codes: 0 success, 1 the file cannot be read or is refused, 2 wrong usage.\n";

const char* KindName(uint32_t kind) {
    static const char* const names[] = {"Wire", "Junction", "Component", "Label", "Bus"};
    return kind < 5 ? names[kind] : "?";
}

std::string Utf8(const char16_t* text, size_t capacity) {
    std::string out;
    kes::platform::Utf16ToUtf8({text, kes::platform::TextLength(text, capacity)}, out);
    return out;
}

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Hex(const uint8_t* bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

void PrintText(const Project& p, int version) {
    std::printf("version %d\n", version);
    std::printf("identifier %s\n", Hex(p.identifier, 16).c_str());
    std::printf("nextPageId %" PRIu32 "\n", p.nextPageId);
    std::printf("nextObjectId %" PRIu32 "\n", p.nextObjectId);
    std::printf("pages %" PRIu32 "\n", p.pageCount);
    for (uint32_t i = 0; i < p.pageCount; ++i) {
        std::printf("  page %" PRIu32 " %s\n", p.pages[i].id,
                    JsonString(Utf8(p.pages[i].name, kes::kPageNameUnits)).c_str());
    }
    std::printf("objects %" PRIu32 "\n", p.objectCount);
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const SchematicObject& o = p.objects[i];
        std::printf("  object %" PRIu32 " page %" PRIu32 " %s (%d, %d)-(%d, %d) symbol %" PRIu32
                    " rotation %" PRIu32 " reference %s value %s\n",
                    o.id, o.pageId, KindName(o.kind), o.x1, o.y1, o.x2, o.y2, o.symbol, o.rotation,
                    JsonString(Utf8(o.reference, kes::kReferenceUnits)).c_str(),
                    JsonString(Utf8(o.value, kes::kValueUnits)).c_str());
    }
}

void PrintJson(const Project& p, int version) {
    std::printf("{\"version\": %d, \"identifier\": \"%s\", \"nextPageId\": %" PRIu32
                ", \"nextObjectId\": %" PRIu32 ",\n \"pages\": [",
                version, Hex(p.identifier, 16).c_str(), p.nextPageId, p.nextObjectId);
    for (uint32_t i = 0; i < p.pageCount; ++i) {
        std::printf("%s\n  {\"id\": %" PRIu32 ", \"name\": %s}", i ? "," : "", p.pages[i].id,
                    JsonString(Utf8(p.pages[i].name, kes::kPageNameUnits)).c_str());
    }
    std::printf("],\n \"objects\": [");
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const SchematicObject& o = p.objects[i];
        std::printf("%s\n  {\"id\": %" PRIu32 ", \"pageId\": %" PRIu32 ", \"kind\": %" PRIu32
                    ", \"x1\": %d, \"y1\": %d, \"x2\": %d, \"y2\": %d, \"symbol\": %" PRIu32
                    ", \"rotation\": %" PRIu32 ", \"reference\": %s, \"value\": %s}",
                    i ? "," : "", o.id, o.pageId, o.kind, o.x1, o.y1, o.x2, o.y2, o.symbol,
                    o.rotation, JsonString(Utf8(o.reference, kes::kReferenceUnits)).c_str(),
                    JsonString(Utf8(o.value, kes::kValueUnits)).c_str());
    }
    std::printf("]}\n");
}

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

// Exit 0 only when what was printed reached its destination (a full disk or a closed pipe is a
// failure the caller must see).
int Finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrine-cli: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return Finish();
    }
    if (argc < 3) {
        return Usage();
    }
    const std::string_view command = argv[1];
    const bool check = command == "check" && argc == 3;
    const bool json = argc == 4 && std::strcmp(argv[3], "--json") == 0;
    if (!check && !(command == "info" && (argc == 3 || json))) {
        return Usage();
    }

    std::u16string path;
    if (!kes::platform::Utf8ToUtf16(argv[2], path)) {
        std::fprintf(stderr, "%s: the file name is not valid UTF-8\n", argv[2]);
        return 1;
    }
    auto project = std::make_unique<Project>();
    char16_t message[512];
    unsigned version = 0;  // from the same read, so a file that changes cannot disagree
    if (!kes::ReadProjectFile(path.c_str(), *project, message, 512, &version)) {
        std::string text;
        kes::platform::Utf16ToUtf8(message, text);
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    if (check) {
        std::puts("ok");
    } else if (json) {
        PrintJson(*project, int(version));
    } else {
        PrintText(*project, int(version));
    }
    return Finish();
}
