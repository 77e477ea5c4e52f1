// The cost of keeping a project on disk: the atomic save against the bare minimum that any
// durable save must do, and the strict read of a full project.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "document/atomic_save.h"
#include "document/project_file.h"
#include "support/fixtures.h"

namespace {

using namespace kes;

void BM_SaveProjectAtomically_Full(benchmark::State& state) {
    test::TempDir dir;
    auto project = test::FullProject();
    std::u16string path = test::Wide(dir.File("bench.kschm"));
    char16_t message[512];
    for (auto _ : state) {
        if (!SaveProjectAtomically(path.c_str(), *project, message, 512)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveProjectAtomically_Full)->Unit(benchmark::kMillisecond);

// The same bytes, written to a temporary file, flushed, renamed over the target and the
// directory flushed: no validation, no read-back.
void BM_PlainWriteFsyncRename_Full(benchmark::State& state) {
    test::TempDir dir;
    auto project = test::FullProject();
    std::string source = dir.File("source.kschm");
    char16_t message[512];
    SaveProjectAtomically(test::Wide(source).c_str(), *project, message, 512);
    const std::vector<uint8_t> bytes = test::ReadBytes(source);
    const std::string temp = dir.File("plain.tmp");
    const std::string target = dir.File("plain.kschm");
    for (auto _ : state) {
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                  ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok && ::rename(temp.c_str(), target.c_str()) == 0;
        int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dirFd);
        ::close(dirFd);
        if (!ok) {
            state.SkipWithError("plain write failed");
            break;
        }
    }
}
BENCHMARK(BM_PlainWriteFsyncRename_Full)->Unit(benchmark::kMillisecond);

void BM_ReadProjectFile_Full(benchmark::State& state) {
    test::TempDir dir;
    std::u16string path = test::Wide(dir.File("read.kschm"));
    char16_t message[512];
    SaveProjectAtomically(path.c_str(), *test::FullProject(), message, 512);
    auto project = std::make_unique<Project>();
    for (auto _ : state) {
        if (!ReadProjectFile(path.c_str(), *project, message, 512)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(project->objectCount);
    }
}
BENCHMARK(BM_ReadProjectFile_Full)->Unit(benchmark::kMicrosecond);

}  // namespace
