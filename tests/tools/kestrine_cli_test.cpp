// kestrine-cli run as a program, as scripts run it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "document/atomic_save.h"
#include "document/extensions.h"
#include "document/part_link.h"
#include "document/simulation_setup.h"
#include "partsdb/parts_browser.h"
#include "platform/output_file.h"
#include "support/backends.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

using Outcome = ProgramResult;

struct Sample : TempDir {
    std::string path = File("s.kschm");
    Sample() {
        auto p = NewProject(2);
        SetText(p->pages[1].name, kPageNameUnits, u"Power \"A\"");
        Append(*p, Wire(1, 1, 0, 0, 5, 0));
        Append(*p, Component(2, 2, 3, 4, 7, u"R1", u"4k7 \u03a9", 1));
        Append(*p, Label(3, 2, -1, 9, u"VCC"));
        char16_t m[512];
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
    }
};

// A valid project checks as exactly "ok\n" with exit 0. The eight bytes written below are refused
// with exit 1, an empty standard output and one line on standard error that names the file.
TEST(KestrineCli, CheckAcceptsAndRefuses) {
    Sample s;
    Outcome ok = Cli("check " + s.path);
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, "ok\n");

    WriteBytes(s.File("bad.kschm"), {'K', 'S', 'C', 'H', 'M', 0, 9, 0});
    Outcome bad = Cli("check " + s.File("bad.kschm"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "kestrine-cli: cannot read " + s.File("bad.kschm") +
                           ": invalid, damaged, or unsupported project file\n");
}

// A refusal names the file (printable) and the real cause, never the editor's sentence about
// its open project.
TEST(KestrineCli, RefusalsNameTheFileAndTheCause) {
    Sample s;
    // A directory with a project's name, so the reader meets a directory where it expects a file.
    ASSERT_EQ(::mkdir(s.File("dir.kschm").c_str(), 0755), 0);
    struct Case {
        // For the last two cases the shell's printf turns \377, \n and \033 into raw bytes, while
        // `named` expects them printed back as \xFF, \n and \x1B, so a file name never reaches the
        // terminal raw.
        std::string file;  // as the shell receives it
        std::string named;
        std::string cause;
    };
    const Case cases[] = {
        {"/nonexistent", "/nonexistent", "No such file or directory"},
        {s.File("dir.kschm"), s.File("dir.kschm"), "it is a directory"},
        {"/dev/null", "/dev/null", "it is not a regular file"},
        {s.File("s.kschm/x"), s.File("s.kschm/x"), "Not a directory"},
        {"\"$(printf '" + s.File("bad\\377.kschm") + "')\"", s.File("bad\\xFF.kschm"),
         "the file name is not valid UTF-8"},
        {"\"$(printf '" + s.File("two\\nlines\\033[2J.kschm") + "')\"",
         s.File("two\\nlines\\x1B[2J.kschm"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Each case runs through check, info and info --json. For JSON the flag follows the file,
        // so the argument string is built differently for that form.
        for (const std::string command : {"check ", "info ", "info --json "}) {
            const std::string args =
                command == "info --json " ? "info " + c.file + " --json" : command + c.file;
            Outcome r = Cli(args);
            EXPECT_EQ(r.code, 1) << args;
            EXPECT_EQ(r.out, "") << args;
            // The whole of standard error must be this single line: the program name, the
            // printable file name and the cause.
            EXPECT_EQ(r.err, "kestrine-cli: cannot read " + c.named + ": " + c.cause + "\n")
                << args;
        }
    }
}

// Traced from Sample: Wire(1,1,0,0,5,0) is object 1 on page 1 from (0,0) to (5,0).
// Component(2,2,3,4,7,"R1",...,1) is object 2 on page 2 at (3,4) with symbol 7 and rotation 1.
// Label(3,2,-1,9,"VCC") is object 3 on page 2 at (-1,9) with "VCC" as its value. The next ids are
// one past the highest used: pages 1..2 give 3, objects 1..3 give 4.
TEST(KestrineCli, InfoPrintsEveryField) {
    Sample s;
    Outcome r = Cli("info " + s.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "version 3\n"
              "identifier a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\n"
              "nextPageId 3\n"
              "nextObjectId 4\n"
              "pages 2\n"
              "  page 1 \"Schematic Page 1\"\n"
              "  page 2 \"Power \\\"A\\\"\"\n"
              "objects 3\n"
              "  object 1 page 1 Wire (0, 0)-(5, 0) symbol 0 rotation 0 reference \"\" value \"\"\n"
              "  object 2 page 2 Component (3, 4)-(3, 4) symbol 7 rotation 1 reference \"R1\" "
              "value \"4k7 \xce\xa9\"\n"
              "  object 3 page 2 Label (-1, 9)-(-1, 9) symbol 0 rotation 0 reference \"\" value "
              "\"VCC\"\n"
              "partLinks 0\n"
              "simulationSetup no\n");
}

// A version 4 file: the links of components in the project are counted, and the setup shown.
TEST(KestrineCli, InfoCountsPartLinksAndTheSetup) {
    TempDir dir;
    const std::string path = dir.File("linked.kschm");
    auto p = NewProject();
    // Three components. R1 and R2 receive the same part link and C1 only a SPICE model, so the
    // count of 2 below shows that only PartLink fields are counted.
    Append(*p, Component(1, 1, 0, 0, 0, u"R1", u"10k"));
    Append(*p, Component(2, 1, 8, 0, 0, u"R2", u"10k"));
    Append(*p, Component(3, 1, 16, 0, 1, u"C1", u"1u"));
    const std::string link = EncodePartLink({"Yageo", "RC0603FR-0710KL"});
    ASSERT_TRUE(FieldSet(*p, 1, FieldTag::PartLink, link));
    ASSERT_TRUE(FieldSet(*p, 2, FieldTag::PartLink, link));
    ASSERT_TRUE(FieldSet(*p, 3, FieldTag::SpiceModel, ".model C C\n"));
    char16_t m[512];
    ASSERT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512)) << Narrow(m);
    Outcome text = Cli("info " + path);
    ASSERT_EQ(text.code, 0) << text.err;
    // A project with fields saves as version 4, while Sample, which has none, prints version 3.
    EXPECT_TRUE(text.out.starts_with("version 4\n")) << text.out;
    EXPECT_TRUE(text.out.ends_with("\npartLinks 2\nsimulationSetup no\n")) << text.out;

    // The setup is a project-wide field stored under kProjectFieldsId rather than on an object,
    // encoded from default settings. Removing R2's link then leaves one.
    ASSERT_TRUE(
        FieldSet(*p, kProjectFieldsId, FieldTag::SimulationSetup, EncodeSimulationSetup({})));
    ASSERT_TRUE(FieldRemove(*p, 2, FieldTag::PartLink));
    ASSERT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512)) << Narrow(m);
    text = Cli("info " + path);
    EXPECT_TRUE(text.out.ends_with("\npartLinks 1\nsimulationSetup yes\n")) << text.out;
    Outcome json = Cli("info " + path + " --json");
    ASSERT_EQ(json.code, 0) << json.err;
    // The JSON form prints the same two facts as a number and a boolean at the end of the object.
    EXPECT_TRUE(json.out.ends_with("}],\n \"partLinks\": 1, \"simulationSetup\": true}\n"))
        << json.out;
}

// Exit 0 means the output was written; the file is read once (a pipe is no project file).
TEST(KestrineCli, LostOutputAndPipes) {
    Sample s;
    // /dev/full makes every write fail. Even --help, which otherwise exits 0, must turn a lost
    // output into exit 1.
    for (const std::string& args : {"check " + s.path, "info " + s.path,
                                    "info " + s.path + " --json", std::string("--help")}) {
        Outcome full = Cli(args + " > /dev/full");
        EXPECT_EQ(full.code, 1) << args;
        EXPECT_NE(full.err.find("cannot write the output"), std::string::npos) << args;
    }
    // Through a pipe, /dev/stdin is not a regular file. It is refused before any byte is read,
    // with nothing on standard output.
    Outcome piped =
        RunCommand("cat " + s.path + " | " + BinDir() + "/kestrine-cli info /dev/stdin");
    EXPECT_EQ(piped.code, 1);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "kestrine-cli: cannot read /dev/stdin: it is not a regular file\n");
}

// A command that prints appends to the project when standard output is the project itself
// (">>"): refused before anything is printed, the project as it was.
TEST(KestrineCli, PrintingCommandsRefuseStandardOutputThatIsTheirInput) {
    Sample s;
    // A relative link that resolves inside the project's folder, so ">> link.kschm" reaches the
    // same file under another name.
    ASSERT_EQ(::symlink("s.kschm", s.File("link.kschm").c_str()), 0);
    const std::vector<uint8_t> before = ReadBytes(s.path);
    for (const std::string command : {"check FILE", "info FILE", "info FILE --json", "erc FILE",
                                      "erc FILE --json", "simulate FILE --op"}) {
        for (const std::string target : {"s.kschm", "link.kschm"}) {
            std::string args = command;
            args.replace(args.find("FILE"), 4, s.path);
            // The shell opens the target for appending before the program starts. The program
            // therefore has to recognise that its standard output is its input file.
            Outcome r = Cli(args + " >> " + s.File(target));
            EXPECT_EQ(r.code, 1) << args << " >> " << target;
            EXPECT_EQ(r.err,
                      "kestrine-cli: cannot write standard output: it is the same file as the "
                      "input " +
                          s.path + "\n")
                << args << " >> " << target;
            // Byte-for-byte equal: not even a partial line was appended.
            EXPECT_EQ(ReadBytes(s.path), before) << args << " >> " << target;
        }
    }
}

// Texts of a project may hold C1 controls (CSI, OSC, ST, NEL) and bidirectional overrides; on a
// terminal they would act, so every form prints them escaped (\uXXXX, which a JSON reader takes
// back as the same character).
TEST(KestrineCli, ControlCharactersInTextsArePrintedEscaped) {
    TempDir dir;
    const std::string path = dir.File("c1.kschm");
    auto p = NewProject();
    // U+009B, U+009D, U+009C and U+202E in a page name. The value's U+0085 below is NEL.
    SetText(p->pages[0].name, kPageNameUnits, u"Sheet\u009b2J\u009d0;x\u009c\u202eevil");
    Append(*p, Component(1, 1, 0, 0, 0, u"R\u009b1m", u"1k\u0085"));
    char16_t m[512];
    ASSERT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512)) << Narrow(m);
    struct Case {
        std::string args;
        std::vector<std::string> shown;  // texts the output must hold
    };
    const Case cases[] = {
        {"info " + path,
         {"\"Sheet\\u009b2J\\u009d0;x\\u009c\\u202eevil\"", "reference \"R\\u009b1m\"",
          "value \"1k\\u0085\""}},
        {"info " + path + " --json",
         {"\"name\": \"Sheet\\u009b2J\\u009d0;x\\u009c\\u202eevil\"",
          "\"reference\": \"R\\u009b1m\"", "\"value\": \"1k\\u0085\""}},
        {"erc " + path + " --json",
         {"\"page\": \"Sheet\\u009b2J\\u009d0;x\\u009c\\u202eevil\"", "R\\u009b1m"}},
        {"erc " + path, {"Sheet\\u009B2J\\u009D0;x\\u009C\\u202Eevil:", "R\\u009B1m"}},
    };
    for (const Case& c : cases) {
        Outcome r = Cli(c.args);
        EXPECT_EQ(r.err, "") << c.args;
        for (const std::string& text : c.shown) {
            EXPECT_NE(r.out.find(text), std::string::npos) << c.args << ": " << text << "\n"
                                                           << r.out;
        }
        // Nothing a terminal acts on is left: each line prints as itself.
        size_t lines = 0;
        // Walks the output one newline-terminated line at a time. Any text after the last newline
        // is not checked here.
        for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = r.out.substr(at, end - at);
            // The check passes only when PrintableName leaves the line unchanged.
            EXPECT_EQ(platform::PrintableName(line), line) << c.args;
            ++lines;
        }
        // Guards against an empty output passing the check vacuously.
        EXPECT_GT(lines, 0u) << c.args;
    }
}

// Every command keeps its outputs, standard output included, off the parts database files of
// every home it may touch: the editor's own (the one the environment names), even when --home
// names another, and the one --home names. Files that do not exist yet (a journal) are refused
// by name. Nothing of either home changes.
TEST(KestrineCli, NoOutputLandsInADatabaseOfAnyHome) {
    Sample s;
    const std::string editor = s.File("editor"), named = s.File("named");
    for (const std::string& home : {editor, named}) {
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        // schemaforge creates a fresh parts database, default.sqlite3, in each home, so both homes
        // have files to protect.
        ASSERT_EQ(RunCommand(BinDir() + "/schemaforge " + home).code, 0);
    }
    // The import source. The last case also appends standard output to it, so it belongs in the
    // snapshot.
    WriteText(s.File("a.csv"), "manufacturer_part_number,manufacturer\nLM358,TI\n");
    // {P} the project, {E} the editor's home, {N} the named home, {S} the project's folder.
    const std::string cases[] = {
        "bom {P} --home {N} --output {E}/default.sqlite3",
        "bom {P} --home {N} --output {N}/default.sqlite3",
        "bom {P} --home {N} --output - >> {E}/default.sqlite3",
        "bom {P} --output {E}/default.sqlite3-journal",
        "export {P} --format pdf --output {E}/default.sqlite3",
        "export {P} --format pdf --output {E}/default.sqlite3-wal",
        "netlist {P} --format json --output {E}/default.sqlite3",
        "simulate {P} --op >> {E}/default.sqlite3",
        "info {P} >> {E}/default.sqlite3",
        "erc {P} --json >> {E}/default.sqlite3",
        "parts export {E}/default.sqlite3 --home {N}",
        "parts export - --home {N} >> {E}/default.sqlite3",
        "parts stats --home {N} >> {E}/default.sqlite3",
        "parts find LM --home {N} >> {N}/default.sqlite3",
        "parts import {S}/a.csv --home {N} >> {E}/default.sqlite3",
        "parts import {S}/a.csv --home {N} >> {S}/a.csv",
    };
    const std::pair<std::string, std::string> places[] = {
        {"{P}", s.path}, {"{E}", editor}, {"{N}", named}, {"{S}", s.TempDir::path()}};
    // Every file of both homes (names and bytes) and the CSV.
    auto snapshot = [&] {
        // Names and bytes of every file in both homes, sorted so directory iteration order cannot
        // matter. The CSV is appended after the sort as the last entry.
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const std::string& home : {editor, named}) {
            for (const auto& entry : std::filesystem::directory_iterator(home)) {
                files.emplace_back(entry.path(), ReadBytes(entry.path()));
            }
        }
        std::sort(files.begin(), files.end());
        files.emplace_back(s.File("a.csv"), ReadBytes(s.File("a.csv")));
        return files;
    };
    for (std::string args : cases) {
        SCOPED_TRACE(args);
        for (const auto& [place, path] : places) {
            // Every occurrence of a placeholder is replaced, since a command may name the same
            // place twice.
            for (size_t at; (at = args.find(place)) != std::string::npos;) {
                args.replace(at, place.size(), path);
            }
        }
        const auto before = snapshot();
        // The environment variable names the editor's home. The cases that also pass --home name
        // the other one, so both must be guarded at once.
        Outcome r =
            RunCommand("KESTRINE_ISQL_HOME=" + editor + " " + BinDir() + "/kestrine-cli " + args);
        EXPECT_EQ(r.code, 1);
        // rfind at position 0 tests that standard error starts with the prefix.
        EXPECT_EQ(r.err.rfind("kestrine-cli: cannot write ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(": it is "), std::string::npos) << r.err;
        // Any change to either home or the CSV, even one by a refused command, fails here.
        EXPECT_TRUE(snapshot() == before) << "a home or the CSV changed";
    }
}

// A project of three pages, a resistor with its value on each.
struct ThreePages : TempDir {
    // Components 1..3 are R1..R3, one per page at (4,4) with value 470. Wires take ids 11..13 so
    // they cannot collide with the components' ids.
    std::string path = File("three.kschm");
    ThreePages() {
        auto p = NewProject(3);
        for (uint32_t page = 1; page <= 3; ++page) {
            // u'0' + page gives the digit for pages 1 to 3, yielding "R1", "R2" and "R3".
            const std::u16string ref = u"R" + std::u16string(1, char16_t(u'0' + page));
            Append(*p, Component(page, page, 4, 4, 0, ref, u"470"));
            Append(*p, Wire(10 + page, page, 8, 4, 20, 4));
        }
        char16_t m[512];
        EXPECT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
    }
};

TEST(KestrineCliExport, PdfOfEveryPageWithRealText) {
    ThreePages s;
    const std::string pdf = s.File("all.pdf");
    // No display is needed, whatever the environment says.
    Outcome r = RunCommand("env DISPLAY=:99 WAYLAND_DISPLAY=none QT_QPA_PLATFORM=xcb " + BinDir() +
                           "/kestrine-cli export " + s.path + " --output " + pdf);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
    // 842 x 595 points is A4 landscape. The prefix test allows the reported value to continue
    // after the size.
    EXPECT_EQ(PdfInfo(pdf, "Page size").rfind("842 x 595 pts", 0), 0u) << "A4 across";
    const std::string text = RunCommand("pdftotext " + pdf + " -").out;
    for (const char* word : {"R1", "R2", "R3", "470"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    const std::string fonts = RunCommand("pdffonts " + pdf).out;
    EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
    // pdffonts prints "yes" in its embedded column for a font stored in the file.
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << "embedded";

    // Chosen pages in the order given, on other paper.
    const std::string two = s.File("two.pdf");
    // Pages 3 and 1 on US letter in portrait, 612 x 792 points. In the extracted text R3 must come
    // before R1, so the order given on the command line is kept.
    ASSERT_EQ(Cli("export " + s.path + " --output " + two +
                  " --page 3 --page 1 --paper letter "
                  "--portrait")
                  .code,
              0);
    EXPECT_EQ(PdfInfo(two, "Pages"), "2");
    EXPECT_EQ(PdfInfo(two, "Page size").rfind("612 x 792 pts", 0), 0u);
    const std::string order = RunCommand("pdftotext " + two + " -").out;
    EXPECT_LT(order.find("R3"), order.find("R1"));
}

TEST(KestrineCliExport, SvgAndPng) {
    ThreePages s;
    const std::string svg = s.File("page.svg");
    ASSERT_EQ(Cli("export " + s.path + " --output " + svg + " --page 2").code, 0);
    // xmllint exits 0 only for well-formed XML. Only page 2's reference may appear in the text
    // elements.
    EXPECT_EQ(RunCommand("xmllint --noout " + svg).code, 0);
    const std::string body = RunCommand("cat " + svg).out;
    EXPECT_NE(body.find(">R2</text>"), std::string::npos);
    EXPECT_EQ(body.find(">R1</text>"), std::string::npos) << "one page";

    // The .data suffix names no format, so the PNG format comes from --format alone.
    const std::string png = s.File("page.data");
    ASSERT_EQ(Cli("export " + s.path + " --output " + png + " --format png --dpi 100").code, 0);
    const std::vector<unsigned char> bytes = ReadBytes(png);
    ASSERT_GT(bytes.size(), 24u);
    // Reads a big-endian 32-bit number. In a PNG, IHDR's width sits at byte 16 and its height at
    // byte 20, after the 8-byte signature and the chunk's length and type.
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    // 842 points / 72 * 100 dpi = 1169.4, so 1169 pixels. 595 / 72 * 100 = 826.4, so 826.
    EXPECT_EQ(be32(16), 1169u) << "A4 across at 100 dots per inch";
    EXPECT_EQ(be32(20), 826u) << "595 points high";
}

TEST(KestrineCliExport, RefusalsLeaveNoFile) {
    ThreePages s;
    WriteBytes(s.File("bad.kschm"), {'K', 'S', 'C', 'H', 'M', 0, 9, 0});
    struct Case {
        std::string args;
        int code;
    };
    // Exit 1 when the input, the page or the destination fails at run time. Exit 2 for the calls
    // the program refuses as wrong: no --output, an unknown suffix, a dpi for PDF, a PNG dpi of
    // 20, two pages into one SVG, unknown paper.
    const Case cases[] = {
        {"export " + s.File("bad.kschm") + " --output " + s.File("o.pdf"), 1},
        {"export " + s.path + " --output " + s.File("o.pdf") + " --page 7", 1},
        {"export " + s.path + " --output " + s.File("no/such/dir/o.pdf"), 1},
        {"export " + s.path, 2},
        {"export " + s.path + " --output " + s.File("o.txt"), 2},
        {"export " + s.path + " --output " + s.File("o.pdf") + " --dpi 300", 2},
        {"export " + s.path + " --output " + s.File("o.png") + " --dpi 20", 2},
        {"export " + s.path + " --output " + s.File("o.svg") + " --page 1 --page 2", 2},
        {"export " + s.path + " --output " + s.File("o.pdf") + " --paper b5", 2},
    };
    for (const Case& c : cases) {
        Outcome r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_FALSE(r.err.empty()) << c.args;
    }
    // Only the two inputs remain: no refused export leaves a partial or temporary file behind.
    EXPECT_EQ(s.Names(), (std::vector<std::string>{"bad.kschm", "three.kschm"}));
}

// Every kind of output a script may name, each receiving a whole PDF of the three pages; no
// temporary file is left and devices, FIFOs and links stay what they were.
TEST(KestrineCliExport, EveryKindOfOutput) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setUp;
        std::string command;   // DIR stands for the directory, CLI for the program
        std::string receiver;  // the file that holds the PDF afterwards, "" for none
        mode_t mode;           // the receiver's permission bits, 0 when not checked
    };
    // The FIFO case starts cat in the background as the reader, keeps export's exit code, and
    // waits so got.pdf is complete before it is checked. As root the mode is 0444, which root can
    // still write.
    const Case cases[] = {
        {"standard output", [](const TempDir&) {},
         "CLI export DIR/three.kschm --output - --format pdf > DIR/got.pdf", "got.pdf", 0},
        {"/dev/null", [](const TempDir&) {},
         "CLI export DIR/three.kschm --output /dev/null "
         "--format pdf",
         "", 0},
        {"a FIFO with a reader",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.File("fifo").c_str(), 0600), 0); },
         "cat DIR/fifo > DIR/got.pdf & CLI export DIR/three.kschm --output DIR/fifo --format pdf; "
         "code=$?; wait; exit $code",
         "got.pdf", 0},
        {"an existing file with its mode",
         [](const TempDir& d) {
             // Old contents in place, so the PDF must replace them while the permission bits stay
             // as set.
             WriteText(d.File("out.pdf"), "old");
             ::chmod(d.File("out.pdf").c_str(), ::geteuid() == 0 ? 0444 : 0640);
         },
         "CLI export DIR/three.kschm --output DIR/out.pdf", "out.pdf",
         mode_t(::geteuid() == 0 ? 0444 : 0640)},
        {"a link", [](const TempDir& d) { ::symlink("real.pdf", d.File("link.pdf").c_str()); },
         "CLI export DIR/three.kschm --output DIR/link.pdf", "real.pdf", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreePages s;
        c.setUp(s);
        std::string command = c.command;
        // DIR and CLI are replaced everywhere in the shell command before it runs.
        for (size_t at; (at = command.find("DIR")) != std::string::npos;) {
            command.replace(at, 3, s.TempDir::path());
        }
        for (size_t at; (at = command.find("CLI")) != std::string::npos;) {
            command.replace(at, 3, BinDir() + "/kestrine-cli");
        }
        const std::vector<std::string> before = s.Names();
        Outcome r = RunCommand(command);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (!c.receiver.empty()) {
            EXPECT_EQ(PdfInfo(s.File(c.receiver), "Pages"), "3");
        }
        if (c.mode != 0) {
            struct stat info {};
            ASSERT_EQ(::stat(s.File(c.receiver).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
        }
        // Expected names: those before, plus the receiver if it is new. For the link case that is
        // real.pdf next to the link. Anything else would be a leftover temporary file.
        std::vector<std::string> after = before;
        if (!c.receiver.empty() && !std::count(after.begin(), after.end(), c.receiver)) {
            after.push_back(c.receiver);
            std::sort(after.begin(), after.end());
        }
        EXPECT_EQ(s.Names(), after) << "nothing but the output";
    }
    struct stat info {};
    // /dev/null must still be a character device, not replaced by a regular file.
    EXPECT_TRUE(::lstat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode));
}

// Outputs that would destroy the project or something that is not a file: refused (exit 1),
// nothing written, the project as it was; a write error of a device is reported.
TEST(KestrineCliExport, OutputsItMustNotWrite) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setUp;
        std::string output;  // after --output, DIR for the directory
        std::string error;   // after "kestrine-cli: cannot write "
        std::string format = "pdf";
    };
    // The project's own path is reported as "the input file". Any other path to the same file,
    // whether through "./", a symbolic link, a hard link or an appending standard output, names
    // both paths. A socket and the full device fill the rest, the latter in all three formats.
    const Case cases[] = {
        {"the project itself", [](const TempDir&) {}, "DIR/three.kschm",
         "DIR/three.kschm: it is the input file"},
        {"the project by another path", [](const TempDir&) {}, "DIR/./three.kschm",
         "DIR/./three.kschm: it is the same file as the input DIR/three.kschm"},
        {"a link to the project",
         [](const TempDir& d) { ::symlink("three.kschm", d.File("o.pdf").c_str()); }, "DIR/o.pdf",
         "DIR/o.pdf: it is the same file as the input DIR/three.kschm"},
        {"a hard link of the project",
         [](const TempDir& d) { ::link(d.File("three.kschm").c_str(), d.File("o.pdf").c_str()); },
         "DIR/o.pdf", "DIR/o.pdf: it is the same file as the input DIR/three.kschm"},
        {"standard output appending to the project", [](const TempDir&) {}, "- >> DIR/three.kschm",
         "standard output: it is the same file as the input "
         "DIR/three.kschm"},
        {"a directory", [](const TempDir& d) { ::mkdir(d.File("o.pdf").c_str(), 0755); },
         "DIR/o.pdf", "DIR/o.pdf: it is a directory"},
        {"a socket",
         [](const TempDir& d) {
             // Binding creates a socket file at o.pdf, and the file stays after the descriptor is
             // closed. Copying at most sizeof - 1 bytes keeps the zeroed last byte as the
             // terminator.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, d.File("o.pdf").c_str(), sizeof address.sun_path - 1);
             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(fd);
         },
         "DIR/o.pdf", "DIR/o.pdf: it is a socket"},
        {"a full device", [](const TempDir&) {}, "/dev/full", "/dev/full: No space left on device"},
        {"a full device, SVG", [](const TempDir&) {}, "/dev/full",
         "/dev/full: No space left on device", "svg"},
        {"a full device, PNG", [](const TempDir&) {}, "/dev/full",
         "/dev/full: No space left on device", "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreePages s;
        c.setUp(s);
        auto expand = [&](std::string text) {
            for (size_t at; (at = text.find("DIR")) != std::string::npos;) {
                text.replace(at, 3, s.TempDir::path());
            }
            return text;
        };
        const std::vector<uint8_t> project = ReadBytes(s.path);
        const std::vector<std::string> before = s.Names();
        Outcome r =
            Cli("export " + s.path + " --format " + c.format + " --output " + expand(c.output));
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "kestrine-cli: cannot write " + expand(c.error) + "\n");
        // The project's bytes are unchanged and no name was added or removed in its folder.
        EXPECT_EQ(ReadBytes(s.path), project);
        EXPECT_EQ(s.Names(), before);
    }
    struct stat info {};
    // /dev/full is still a character device after the failed writes.
    EXPECT_TRUE(::lstat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode));
}

TEST(KestrineCli, InfoJson) {
    Sample s;
    Outcome r = Cli("info " + s.path + " --json");
    ASSERT_EQ(r.code, 0) << r.err;
    // Kinds print as numbers here: 0, 2 and 3 for the objects the text form names Wire, Component
    // and Label.
    EXPECT_EQ(
        r.out,
        "{\"version\": 3, \"identifier\": \"a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\", "
        "\"nextPageId\": 3, \"nextObjectId\": 4,\n"
        " \"pages\": [\n"
        "  {\"id\": 1, \"name\": \"Schematic Page 1\"},\n"
        "  {\"id\": 2, \"name\": \"Power \\\"A\\\"\"}],\n"
        " \"objects\": [\n"
        "  {\"id\": 1, \"pageId\": 1, \"kind\": 0, \"x1\": 0, \"y1\": 0, \"x2\": 5, \"y2\": 0, "
        "\"symbol\": 0, \"rotation\": 0, \"reference\": \"\", \"value\": \"\"},\n"
        "  {\"id\": 2, \"pageId\": 2, \"kind\": 2, \"x1\": 3, \"y1\": 4, \"x2\": 3, \"y2\": 4, "
        "\"symbol\": 7, \"rotation\": 1, \"reference\": \"R1\", \"value\": \"4k7 \xce\xa9\"},\n"
        "  {\"id\": 3, \"pageId\": 2, \"kind\": 3, \"x1\": -1, \"y1\": 9, \"x2\": -1, \"y2\": 9, "
        "\"symbol\": 0, \"rotation\": 0, \"reference\": \"\", \"value\": \"VCC\"}],\n"
        " \"partLinks\": 0, \"simulationSetup\": false}\n");
}

TEST(KestrineCli, Usage) {
    // Missing arguments, extra ones, an unknown flag or an unknown command: each must exit 2 with
    // the usage text on standard error and nothing on standard output.
    for (const char* args : {"", "check", "info", "check a b", "info a --xml", "frobnicate a",
                             "info a --json extra"}) {
        Outcome r = Cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.err.rfind("usage: kestrine-cli", 0), 0u) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    Outcome help = Cli("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("kestrine-cli check FILE"), std::string::npos);
    // Every command's exit codes, the parts subcommands' included.
    const std::string codes = help.out.substr(help.out.find("Exit codes:"));
    for (const char* command : {"\n  check, info ", "\n  export ", "\n  parts ", "\n  netlist ",
                                "\n  erc ", "\n  bom ", "\n  simulate ", "\n  --help "}) {
        EXPECT_NE(codes.find(command), std::string::npos) << command;
    }
    size_t wrongCalls = 0;
    // Advancing by one after each match counts every occurrence of the phrase in the exit-code
    // section.
    for (size_t at = 0; (at = codes.find("2 a wrong call", at)) != std::string::npos; ++at) {
        ++wrongCalls;
    }
    EXPECT_EQ(wrongCalls, 7u);
    EXPECT_NE(help.out.find("kestrine-cli bom FILE --output OUT"), std::string::npos);
}

}  // namespace
}  // namespace kes
