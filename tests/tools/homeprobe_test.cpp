// homeprobe run from copies placed in directories of telling names.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// By default the variable is unset, so homeprobe falls back to its location rule.
ProgramResult Probe(const std::string& program, const std::string& env = "-u KESTRINE_ISQL_HOME") {
    return RunCommand("env " + env + " " + program);
}

// A copy of homeprobe at dir/homeprobe (a copy, not a link: the program finds itself through
// its real path).
std::string CopyTo(const std::string& dir) {
    std::filesystem::create_directories(dir);
    std::string target = dir + "/homeprobe";
    // overwrite_existing lets a repeated call replace the copy left by an earlier one.
    std::filesystem::copy_file(BinDir() + "/homeprobe", target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
}

TEST(Homeprobe, PrintsTheVariableExactly) {
    const std::string program = BinDir() + "/homeprobe";
    ProgramResult r = Probe(program, "KESTRINE_ISQL_HOME=/data/parts");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "/data/parts\n");
    EXPECT_EQ(r.err, "");

    // 259 characters are printed as given; at 260 the program exits 1 and prints nothing, so the
    // limit is 259.
    r = Probe(program, "KESTRINE_ISQL_HOME=" + std::string(259, 'p'));
    EXPECT_EQ(r.out, std::string(259, 'p') + "\n");

    r = Probe(program, "KESTRINE_ISQL_HOME=" + std::string(260, 'p'));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    ProgramResult unset = Probe(program);
    ProgramResult empty = Probe(program, "KESTRINE_ISQL_HOME=");
    EXPECT_EQ(unset.code, 0);
    // An empty variable yields the same output as an unset one.
    EXPECT_EQ(empty.out, unset.out) << "an empty variable counts as unset";
}

TEST(Homeprobe, LostOutputFails) {
    TempDir home;
    // Writing to /dev/full fails, and homeprobe reports the lost output through exit code 1.
    EXPECT_EQ(RunCommand("env KESTRINE_ISQL_HOME=" + home.path() + " " + BinDir() +
                         "/homeprobe > /dev/full")
                  .code,
              1);
}

TEST(Homeprobe, BinDirectoryRule) {
    TempDir dir;
    const std::string base = dir.path();
    struct Case {
        std::string programDir, home;
    };
    // A program directory named bin in any letter case gives its parent's isqldbhome. Any other
    // name, including binaries, bin2 and a tools directory under bin, gives an isqldbhome inside
    // the program's own directory.
    const Case cases[] = {
        {base + "/app/bin", base + "/app/isqldbhome"},
        {base + "/app/BIN", base + "/app/isqldbhome"},
        {base + "/app/Bin", base + "/app/isqldbhome"},
        {base + "/app", base + "/app/isqldbhome"},
        {base + "/app/binaries", base + "/app/binaries/isqldbhome"},
        {base + "/app/bin2", base + "/app/bin2/isqldbhome"},
        {base + "/bin/tools", base + "/bin/tools/isqldbhome"},
    };
    for (const auto& c : cases) {
        ProgramResult r = Probe(CopyTo(c.programDir));
        EXPECT_EQ(r.code, 0) << c.programDir;
        EXPECT_EQ(r.out, c.home + "\n") << c.programDir;
    }
}

TEST(Homeprobe, TooDeepForTheDefault) {
    TempDir dir;
    // A program directory of 249 characters: the program's own path (259) still fits, the
    // composed home (260) does not.
    std::string deep = dir.path() + "/d";
    // Padding with 'x' makes `deep` exactly 249 characters long.
    deep += std::string(249 - deep.size(), 'x');
    ASSERT_EQ(deep.size() + std::string("/homeprobe").size(), 259u);
    ProgramResult r = Probe(CopyTo(deep));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");

    // One character less and the composed home of 259 characters fits.
    std::string fits = dir.path() + "/f";
    // 259 - 11 ("/isqldbhome") = 248 characters, so the composed home is exactly 259.
    fits += std::string(259 - fits.size() - std::string("/isqldbhome").size(), 'x');
    r = Probe(CopyTo(fits));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, fits + "/isqldbhome\n");
}

}  // namespace
}  // namespace kes
