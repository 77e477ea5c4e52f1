// The installed tree: a staged install holds the programs, the engine library, the ready parts
// home and the desktop files, and the installed programs find that home by the home rule.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

TEST(Install, StagedTreeIsCompleteAndFindsItsHome) {
    TempDir dir;
    const std::string stage = dir.File("kestrine");
    const ProgramResult installed =
        RunCommand("cmake --install " + BinDir() + "/.. --prefix " + stage);
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    for (const char* file :
         {"bin/kestrine", "bin/kestrine-cli", "bin/schemaforge", "bin/homeprobe", "lib/libisql.so",
          "isqldbhome/default.sqlite3", "share/applications/kestrine.desktop",
          "share/mime/packages/kestrine.xml",
          "share/metainfo/io.github.kestrine.Kestrine.metainfo.xml",
          "share/icons/hicolor/16x16/apps/kestrine.png",
          "share/icons/hicolor/512x512/apps/kestrine.png",
          "share/icons/hicolor/scalable/apps/kestrine.svg",
          "share/icons/hicolor/48x48/mimetypes/application-x-kestrine-project.png",
          "share/man/man1/kestrine.1.gz", "share/man/man1/kestrine-cli.1.gz",
          "share/man/man1/schemaforge.1.gz", "share/man/man1/homeprobe.1.gz",
          "share/doc/kestrine/copyright"}) {
        EXPECT_TRUE(Exists(stage + "/" + file)) << file;
    }
    EXPECT_FALSE(Exists(stage + "/bin/symbol_sheet")) << "development tools stay in the build";

    // The installed programs take the home beside them, one level up from bin/.
    const ProgramResult home = RunCommand("env -u KESTRINE_ISQL_HOME " + stage + "/bin/homeprobe");
    EXPECT_EQ(home.out, stage + "/isqldbhome\n");
    const ProgramResult stats =
        RunCommand("env -u KESTRINE_ISQL_HOME " + stage + "/bin/kestrine-cli parts stats");
    ASSERT_EQ(stats.code, 0) << stats.err;
    EXPECT_EQ(stats.out.rfind("parts              567\n", 0), 0u) << stats.out;
    EXPECT_EQ(
        RunCommand("desktop-file-validate " + stage + "/share/applications/kestrine.desktop").code,
        0);
}

}  // namespace
}  // namespace kes
