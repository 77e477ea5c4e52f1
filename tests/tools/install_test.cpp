// The installed tree: a staged install holds the programs, the engine library, the ready parts
// home with its marker, the starter catalogue, the example circuit and the desktop files; the
// installed programs find that home by the home rule, and the version reaches every text that
// names it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Installs the build into DIR/kestrine as `cmake --install` does and returns that prefix.
std::string Stage(const TempDir& dir) {
    const std::string stage = dir.File("kestrine");
    const ProgramResult installed =
        RunCommand("cmake --install " + BinDir() + "/.. --prefix " + stage);
    EXPECT_EQ(installed.code, 0) << installed.out << installed.err;
    return stage;
}

// The project's version as CMake configured it.
std::string ProjectVersion() {
    const std::string cache = ReadText(BinDir() + "/../CMakeCache.txt");
    const std::string key = "CMAKE_PROJECT_VERSION:STATIC=";
    const size_t at = cache.find(key);
    if (at == std::string::npos) {
        return "";
    }
    const size_t start = at + key.size();
    return cache.substr(start, cache.find('\n', start) - start);
}

TEST(Install, StagedTreeIsCompleteAndFindsItsHome) {
    TempDir dir;
    const std::string stage = Stage(dir);
    for (const char* file :
         {"bin/kestrine",
          "bin/kestrine-cli",
          "bin/schemaforge",
          "bin/homeprobe",
          "lib/libisql.so",
          "isqldbhome/default.sqlite3",
          "isqldbhome/PACKAGED",
          "share/kestrine/kestrine-starter.csv",
          "share/kestrine/examples/circuit.kschm",
          "share/applications/kestrine.desktop",
          "share/mime/packages/kestrine.xml",
          "share/metainfo/io.github.kestrine.Kestrine.metainfo.xml",
          "share/icons/hicolor/16x16/apps/kestrine.png",
          "share/icons/hicolor/512x512/apps/kestrine.png",
          "share/icons/hicolor/scalable/apps/kestrine.svg",
          "share/icons/hicolor/48x48/mimetypes/application-x-kestrine-project.png",
          "share/man/man1/kestrine.1.gz",
          "share/man/man1/kestrine-cli.1.gz",
          "share/man/man1/schemaforge.1.gz",
          "share/man/man1/homeprobe.1.gz",
          "share/doc/kestrine/copyright"}) {
        EXPECT_TRUE(Exists(stage + "/" + file)) << file;
    }
    EXPECT_FALSE(Exists(stage + "/bin/symbol_sheet")) << "development tools stay in the build";
    EXPECT_FALSE(Exists(BinDir() + "/../isqldbhome/PACKAGED"))
        << "the build's own home takes imports";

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

    // The next install replaces that home, so an import without --home is refused before it
    // writes, with the way to a home of one's own.
    const std::vector<uint8_t> before = ReadBytes(stage + "/isqldbhome/default.sqlite3");
    const ProgramResult import =
        RunCommand("env -u KESTRINE_ISQL_HOME " + stage + "/bin/kestrine-cli parts import " +
                   stage + "/share/kestrine/kestrine-starter.csv");
    EXPECT_EQ(import.code, 1) << import.out;
    EXPECT_NE(import.err.find("schemaforge"), std::string::npos) << import.err;
    EXPECT_TRUE(ReadBytes(stage + "/isqldbhome/default.sqlite3") == before);
    const ProgramResult listed = RunCommand("ls " + stage + "/isqldbhome");
    EXPECT_EQ(listed.out, "PACKAGED\ndefault.sqlite3\n") << "no journal or log left beside it";
}

// The README's commands on what the install ships: the example is the circuit the README shows
// and exports as it says, and the starter catalogue loads into a home of one's own.
TEST(Install, ShipsTheReadmesCircuitAndTheStarterCatalogue) {
    TempDir dir;
    const std::string stage = Stage(dir);
    const std::string cli = "env -u KESTRINE_ISQL_HOME " + stage + "/bin/kestrine-cli ";
    const std::string example = stage + "/share/kestrine/examples/circuit.kschm";

    const ProgramResult info = RunCommand(cli + "info " + example);
    ASSERT_EQ(info.code, 0) << info.err;
    for (const char* part :
         {"Component (6, 12)-(6, 12) symbol 4 rotation 1 reference \"V1\" value \"9V\"",
          "Component (16, 8)-(16, 8) symbol 0 rotation 0 reference \"R1\" value \"470\"",
          "Component (26, 12)-(26, 12) symbol 23 rotation 1 reference \"D1\" value \"red\"",
          "reference \"GND1\"", "Wire (6, 18)-(26, 18)",
          "Wire (16, 18)-(16, 20)",  // the T from the middle of the rail down to ground
          "Label (23, 8)-(23, 8) symbol 0 rotation 0 reference \"\" value \"LED_A\""}) {
        EXPECT_NE(info.out.find(part), std::string::npos) << part << "\n" << info.out;
    }
    EXPECT_NE(info.out.find("objects 11\n"), std::string::npos) << info.out;
    const ProgramResult pdf =
        RunCommand(cli + "export " + example + " --output " + dir.File("circuit.pdf"));
    ASSERT_EQ(pdf.code, 0) << pdf.err;
    EXPECT_EQ(PdfInfo(dir.File("circuit.pdf"), "Pages"), "1");

    const std::string own = dir.File("parts");
    ASSERT_EQ(RunCommand("mkdir -p " + own + " && " + stage + "/bin/schemaforge " + own).code, 0);
    const ProgramResult import =
        RunCommand(cli + "parts import " + stage + "/share/kestrine/kestrine-starter.csv --home " +
                   own + " --source 'Kestrine starter catalogue' --license CC0-1.0");
    ASSERT_EQ(import.code, 0) << import.err;
    EXPECT_EQ(import.err, "");
    EXPECT_NE(import.out.find(": 567 accepted, 0 rejected, 0 duplicates"), std::string::npos)
        << import.out;
    const ProgramResult stats =
        RunCommand("KESTRINE_ISQL_HOME=" + own + " " + stage + "/bin/kestrine-cli parts stats");
    EXPECT_EQ(stats.out.rfind("parts              567\n", 0), 0u) << stats.out;
}

// The version is CMake's alone; every installed text that names a version names that one.
TEST(Install, ManualPagesChangelogAndReleaseNameTheProjectVersion) {
    TempDir dir;
    const std::string stage = Stage(dir);
    const std::string version = ProjectVersion();
    ASSERT_FALSE(version.empty());
    for (const char* page : {"kestrine", "kestrine-cli", "schemaforge", "homeprobe"}) {
        const ProgramResult head =
            RunCommand("gzip -dc " + stage + "/share/man/man1/" + page + ".1.gz | head -n 1");
        EXPECT_NE(head.out.find("\"Kestrine " + version + "\""), std::string::npos)
            << page << ": " << head.out;
    }
    const ProgramResult changelog =
        RunCommand("gzip -dc " + stage + "/share/doc/kestrine/changelog.gz | head -n 1");
    EXPECT_EQ(changelog.out.rfind("kestrine (" + version + ") ", 0), 0u) << changelog.out;
    const std::string metainfo =
        ReadText(stage + "/share/metainfo/io.github.kestrine.Kestrine.metainfo.xml");
    const size_t release = metainfo.find("<release ");
    ASSERT_NE(release, std::string::npos);
    const std::string newest = "<release version=\"" + version + "\"";
    EXPECT_EQ(metainfo.compare(release, newest.size(), newest), 0)
        << "the newest release comes first: " << metainfo.substr(release, 60);
}

}  // namespace
}  // namespace kes
