// Export of pages: the worst-case page to PDF, SVG and PNG at 300 dots per inch, and the whole
// export command as a user runs it (process start to exit) on a page of 600 resistors with
// references and values and 1,200 wires.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/atomic_save.h"
#include "qt/page_export.h"
#include "support/fixtures.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

void Export(benchmark::State& state, ExportFormat format, const char* name) {
    auto project = std::make_unique<Project>();
    bench::BuildWorstCasePage(*project);
    test::TempDir dir;
    ExportOptions options;
    options.format = format;
    options.pageIds = {1};
    const std::string out = dir.File(name);
    std::string error;
    for (auto _ : state) {
        if (!ExportPages(*project, options, out, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["bytes"] = double(test::ReadBytes(out).size());
}

void BM_ExportWorstCase_Pdf(benchmark::State& state) {
    Export(state, ExportFormat::Pdf, "page.pdf");
}
void BM_ExportWorstCase_Svg(benchmark::State& state) {
    Export(state, ExportFormat::Svg, "page.svg");
}
void BM_ExportWorstCase_Png300(benchmark::State& state) {
    Export(state, ExportFormat::Png, "page.png");
}
BENCHMARK(BM_ExportWorstCase_Pdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportWorstCase_Svg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportWorstCase_Png300)->Unit(benchmark::kMillisecond);

// 600 resistors in 20 rows of 30 with references and values, each with two wires to its
// neighbours' leads.
std::unique_ptr<Project> ResistorPage() {
    auto p = test::NewProject(1);
    uint32_t id = 1;
    for (int row = 0; row < 20; ++row) {
        for (int col = 0; col < 30; ++col) {
            const int x = col * 16, y = row * 14;
            const std::u16string ref =
                u"R" + std::u16string(std::to_string(id).begin(), std::to_string(id).end());
            test::Append(*p, test::Component(id++, 1, x, y, 0, ref, u"10k"));
            test::Append(*p, test::Wire(id++, 1, x + 4, y, x + 12, y));
            test::Append(*p, test::Wire(id++, 1, x + 12, y, x + 12, y + 6));
        }
    }
    p->nextObjectId = id;
    return p;
}

void BM_ExportCommand_600Resistors_Pdf(benchmark::State& state) {
    test::TempDir dir;
    const std::string in = dir.File("resistors.kschm");
    char16_t message[512];
    if (!SaveProjectAtomically(test::Wide(in).c_str(), *ResistorPage(), message, 512)) {
        state.SkipWithError("cannot save the project");
        return;
    }
    const std::string command = std::string(KES_BIN_DIR) + "/kestrine-cli export " + in +
                                " --output " + dir.File("resistors.pdf");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the export failed");
            break;
        }
    }
}
BENCHMARK(BM_ExportCommand_600Resistors_Pdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
