// Writes starting inputs with part links, models and a simulation setup: project files and
// clipboard records that carry such fields, each made by the program's own writer and encoder,
// so that the fuzzer starts from the exact spelling the reader and the decoder accept and
// mutates from there.
//   make_corpus PROJECT_READER_DIR CLIPBOARD_DIR
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/extensions.h"
#include "document/part_link.h"
#include "document/project.h"
#include "document/project_file.h"
#include "document/simulation_setup.h"

namespace {

using namespace kes;

void SetText(char16_t* field, size_t capacity, std::u16string_view text) {
    std::memset(field, 0, capacity * sizeof *field);
    text.copy(field, capacity - 1);
}

SchematicObject Object(uint32_t id, ObjectKind kind, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2) {
    SchematicObject o{};
    o.id = id;
    o.pageId = 1;
    o.kind = static_cast<uint32_t>(kind);
    o.x1 = x1;
    o.y1 = y1;
    o.x2 = x2;
    o.y2 = y2;
    return o;
}

SchematicObject Part(uint32_t id, int32_t x, int32_t y, uint32_t symbol, std::u16string_view ref,
                     std::u16string_view value) {
    SchematicObject o = Object(id, ObjectKind::Component, x, y, x, y);
    o.symbol = symbol;
    SetText(o.reference, kReferenceUnits, ref);
    SetText(o.value, kValueUnits, value);
    return o;
}

// One page, a fixed identifier and the given objects.
std::unique_ptr<Project> Make(const std::vector<SchematicObject>& objects) {
    auto p = std::make_unique<Project>();
    std::memset(p.get(), 0, sizeof *p);
    for (int i = 0; i < 16; ++i) {
        p->identifier[i] = uint8_t(0xa0 + i);
    }
    p->nextPageId = 1;
    p->nextObjectId = 1;
    ProjectAddPage(*p);
    for (const SchematicObject& o : objects) {
        p->objects[p->objectCount++] = o;
        p->nextObjectId = std::max(p->nextObjectId, o.id + 1);
    }
    return p;
}

bool Field(Project& p, uint32_t id, FieldTag tag, const std::string& bytes) {
    if (!ValidateFieldBytes(tag, bytes) || !FieldFitsObject(p, id, tag) ||
        !FieldSet(p, id, tag, bytes)) {
        std::fprintf(stderr, "make_corpus: field %u/%u refused\n", id, unsigned(tag));
        return false;
    }
    return true;
}

bool WriteProject(const std::string& path, const Project& p) {
    if (!ValidateProject(p)) {
        std::fprintf(stderr, "make_corpus: %s: not a valid project\n", path.c_str());
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && WriteProjectData(fd, p);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    }
    return ok;
}

bool WriteBlob(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && !bytes.empty() &&
                    std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr && std::fclose(f) != 0) {
        return false;
    }
    if (!ok) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus PROJECT_READER_DIR CLIPBOARD_DIR\n");
        return 2;
    }
    const std::string reader = argv[1];
    const std::string clipboard = argv[2];
    bool ok = true;

    // Links on two of three components, one without a manufacturer, beside a wire and a label.
    {
        SchematicObject label = Object(5, ObjectKind::Label, 0, 10, 0, 10);
        SetText(label.value, kValueUnits, u"OUT");
        auto p = Make({Part(1, 10, 10, 0, u"R1", u"10k"), Part(2, 20, 10, 0, u"R2", u"4k7"),
                       Part(3, 30, 10, 1, u"C1", u"100n"), Object(4, ObjectKind::Wire, 0, 0, 9, 0),
                       label});
        ok = Field(*p, 1, FieldTag::PartLink, EncodePartLink({"Yageo", "RC0603FR-0710KL"})) && ok;
        ok = Field(*p, 2, FieldTag::PartLink, EncodePartLink({"", "RC0603FR-074K7L"})) && ok;
        ok = WriteProject(reader + "/v4-links.kschm", *p) && ok;
    }
    // A model on a diode, a link on it too, and the project's simulation setup.
    {
        auto p = Make({Part(1, 10, 10, 7, u"D1", u"1N4148"), Part(2, 30, 10, 0, u"R1", u"1k")});
        SimulationSetup setup;
        setup.analysis = Analysis::Transient;
        setup.tranStep = 1e-6;
        setup.tranStop = 5e-3;
        ok = Field(*p, kProjectFieldsId, FieldTag::SimulationSetup, EncodeSimulationSetup(setup)) &&
             ok;
        ok = Field(*p, 1, FieldTag::PartLink, EncodePartLink({"onsemi", "1N4148"})) && ok;
        ok = Field(*p, 1, FieldTag::SpiceModel,
                   ".model D1N4148 D(Is=2.52n Rs=0.568 N=1.752 Cjo=4p M=0.4 tt=20n)\n") &&
             ok;
        ok = WriteProject(reader + "/v4-model-setup.kschm", *p) && ok;
    }
    // The setup alone: a record for id 0 only.
    {
        auto p = Make({Object(1, ObjectKind::Wire, 0, 0, 0, 5)});
        SimulationSetup setup;
        setup.analysis = Analysis::AcSweep;
        ok = Field(*p, kProjectFieldsId, FieldTag::SimulationSetup, EncodeSimulationSetup(setup)) &&
             ok;
        ok = WriteProject(reader + "/v4-setup-only.kschm", *p) && ok;
    }
    // Texts of 127 bytes (multi-byte UTF-8 that ends exactly at the limit).
    {
        auto p = Make({Part(1, 10, 10, 0, u"R1", u"10k")});
        std::string manufacturer;
        while (manufacturer.size() + 2 <= kPartLinkTextBytes) {
            manufacturer += "\xc3\xa9";
        }
        manufacturer += 'x';
        ok = Field(*p, 1, FieldTag::PartLink,
                   EncodePartLink({manufacturer, std::string(kPartLinkTextBytes, 'P')})) &&
             ok;
        ok = WriteProject(reader + "/v4-link-limits.kschm", *p) && ok;
    }

    // Clipboard records of version 2: a linked resistor with a wire, and a diode with its model.
    {
        auto p = Make({Part(1, 10, 10, 0, u"R1", u"10k"), Object(2, ObjectKind::Wire, 0, 0, 9, 0),
                       Part(3, 30, 10, 7, u"D1", u"1N4148")});
        ok = Field(*p, 1, FieldTag::PartLink, EncodePartLink({"Yageo", "RC0603FR-0710KL"})) && ok;
        ok = Field(*p, 3, FieldTag::PartLink, EncodePartLink({"onsemi", "1N4148"})) && ok;
        ok = Field(*p, 3, FieldTag::SpiceModel, ".model D1N4148 D(Is=2.52n)\n") && ok;
        const std::vector<ClipboardField> all = ClipboardFieldsOf(*p, p->objects, 3);
        const std::vector<ClipboardField> first = ClipboardFieldsOf(*p, p->objects, 2);
        ok = WriteBlob(clipboard + "/v2-links-model", EncodeClipboard(p->objects, 3, all)) && ok;
        ok = WriteBlob(clipboard + "/v2-one-link", EncodeClipboard(p->objects, 2, first)) && ok;
    }
    return ok ? 0 : 1;
}
