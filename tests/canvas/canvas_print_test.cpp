/*
 * Checks the print path end to end. PrintRulesFor derives the margin, pen width and dot radius
 * from the sheet and its resolution. RenderPageForPrint draws one page of a window's project in
 * black inside the margin and leaves the view as it was, while RenderProjectPageForPrint draws a
 * page with no window and is compared with a golden transcript. PrintPageCommand runs the printer
 * or PDF dialog and the device's document steps, reporting failures; the fake window's queues
 * script the answers, and FakeDevice logs each step and can fail at a chosen one.
 */
#include "canvas/canvas_print.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "canvas/canvas_fixture.h"
#include "surface/recording_surface.h"

namespace kes {
namespace {

using namespace kes::test;

// Every printed pen, and every dot's brush, is expected in this colour.
constexpr Color kBlack{0, 0, 0};

TEST(PrintRules, MarginPenAndDotsFollowTheResolution) {
    struct Case {
        int width, height, dpi, margin, pen, dot;
    };
    // The pen and dot scale with dpi: 6 and 12 at 600, 3 and 6 at 300, and 1 and 3 at 72. The
    // margin is a quarter of the dpi on full sheets, but the 100 x 40 sheet at 600 dpi gets only
    // 4.
    for (const Case c : {Case{6600, 4800, 600, 150, 6, 12}, Case{3300, 2400, 300, 75, 3, 6},
                         Case{792, 612, 72, 18, 1, 3}, Case{100, 40, 600, 4, 6, 12}}) {
        const PrintRules r = PrintRulesFor(c.width, c.height, c.dpi);
        EXPECT_EQ(r.margin, c.margin) << c.dpi;
        EXPECT_EQ(r.penWidth, c.pen) << c.dpi;
        EXPECT_EQ(r.dotRadius, c.dot) << c.dpi;
    }
}

TEST(RenderPageForPrint, EverythingBlackInsideTheMarginAndTheViewPutBack) {
    CanvasFixture f;
    // Wires 1 to 3 meet in a T at (50,0), bus 4 adds a thicker line, and wire 5 on page 2 must not
    // appear. The selection and an active chain are set to show that neither handles nor previews
    // reach the sheet.
    Append(*f.project, Wire(1, 1, 0, 0, 50, 0));
    Append(*f.project, Wire(2, 1, 50, 0, 100, 0));
    Append(*f.project, Wire(3, 1, 50, 0, 50, 10));  // a T at (50, 0)
    Append(*f.project, Bus(4, 1, 0, 10, 20, 10));
    Append(*f.project, Wire(5, 2, 0, 0, 500, 500));  // another page: not printed
    CanvasView& v = f.view();
    v.selection[0] = 1;
    v.selectionCount = 1;
    v.wireActive = 1;  // a gesture's preview is no part of the sheet
    // The view's origin, scale and revision are saved so the test can check that printing leaves
    // them as they were.
    const double ox = v.originX, oy = v.originY, scale = v.scale;
    const uint64_t revision = v.revision;

    RecordingSurface sheet(6600, 4800);
    ASSERT_TRUE(RenderPageForPrint(f.window, sheet, 6600, 4800, 600));
    EXPECT_EQ(v.originX, ox);
    EXPECT_EQ(v.originY, oy);
    EXPECT_EQ(v.scale, scale);
    // The print dot radius must not stay in the view after printing.
    EXPECT_EQ(v.dotRadius, 0);
    EXPECT_EQ(v.revision, revision) << "the screen's picture is still good";

    int lines = 0, dots = 0;
    for (const Primitive& p : sheet.primitives()) {
        ASSERT_NE(p.kind, PrimitiveKind::Pixel) << "no grid";
        ASSERT_NE(p.kind, PrimitiveKind::Rectangle) << "no handles";
        EXPECT_EQ(p.pen.color, kBlack);
        if (p.kind == PrimitiveKind::Line) {
            ++lines;
            EXPECT_TRUE(p.pen.width == 6 || p.pen.width == 18) << p.pen.width;  // wire or bus
            // Inside the margin: the drawing spans 100 x 10 units, fitted by width.
            EXPECT_GE(std::min(p.x1, p.x2), 150);
            EXPECT_LE(std::max(p.x1, p.x2), 6600 - 150);
        }
        if (p.kind == PrimitiveKind::Ellipse) {
            ++dots;
            EXPECT_EQ(p.x2 - p.x1, 2 * 12 + 1) << "the printing dot radius";
            EXPECT_EQ(p.brush.color, kBlack);
        }
    }
    // Four lines are expected: the three wires and the bus.
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(dots, 3) << "the T's dot, with each of the three wires that end there";
    // Fitted by width: 100 units and 4 of room across 6300 dots.
    const Primitive& first = sheet.primitives().front();
    // The drawing spans x 0..100, so the fit divides the 6300 dots between the two 150-dot margins
    // by 104 units, about 60.58 dots a unit. The first primitive sits at the margin plus the
    // scaled offset of x = 0 from the centre 50 less half the printable width in units, rounded to
    // the nearest dot.
    const double s = 6300.0 / 104;
    EXPECT_EQ(first.x1, 150 + int(std::floor((0 - (50 - 6300 / (2 * s))) * s + 0.5)));
}

// What the print path draws, one primitive a line, with the pen and brush written where they
// change; texts in ASCII with other units as \uXXXX.
std::string Transcript(const std::vector<Primitive>& primitives) {
    // Writes each primitive as one text line. A pen or brush line comes before it only on the
    // first primitive or when that value changed since the last one written.
    std::ostringstream out;
    Pen pen{};
    Brush brush{};
    bool first = true;
    const auto colour = [](Color c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    };
    for (const Primitive& p : primitives) {
        if (first || p.pen != pen) {
            pen = p.pen;
            out << "pen " << int(pen.style) << " " << pen.width << " " << colour(pen.color) << "\n";
        }
        if (first || p.brush != brush) {
            brush = p.brush;
            out << "brush " << int(brush.style) << " " << colour(brush.color) << "\n";
        }
        first = false;
        // The names are looked up by the kind's numeric value, so this list has to keep the enum's
        // order.
        const char* const names[] = {"fill", "line", "ellipse", "rect", "pixel", "text"};
        out << names[size_t(p.kind)] << " " << p.x1 << " " << p.y1;
        if (p.kind == PrimitiveKind::Text) {
            out << " " << p.font.height << " " << p.font.width << " " << colour(p.color) << " ";
            for (char16_t u : p.text) {
                if (u >= 0x20 && u < 0x7f) {
                    out << char(u);
                } else {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(u));
                    out << escaped;
                }
            }
        } else if (p.kind != PrimitiveKind::Pixel) {
            out << " " << p.x2 << " " << p.y2;
            if (p.kind == PrimitiveKind::FillRect)
                out << " " << colour(p.color);
        }
        out << "\n";
    }
    return out.str();
}

// Every symbol in its four rotations and the net label, printed as a page that no window shows
// (the export path), compared with the committed transcript. KES_UPDATE_GOLDEN=1 writes it anew.
TEST(RenderPageForPrint, SymbolPageTranscript) {
    // KES_GOLDEN_DIR must expand to a string literal, since it is concatenated with the file name.
    const std::string golden = KES_GOLDEN_DIR "/print_symbols.txt";
    auto project = NewProject();
    uint32_t id = 1;
    // Each symbol takes a row 14 units tall, with its four rotations 14 units apart across it.
    // Symbols without a default value get 10k.
    for (uint32_t s = 0; s < kSymbolCount; ++s) {
        for (uint32_t r = 0; r < 4; ++r) {
            std::u16string value(SymbolDefaultValue(s));
            Append(*project, Component(id++, 1, int32_t(r) * 14, int32_t(s) * 14, s,
                                       std::u16string(SymbolReferencePrefix(s)) + u"1",
                                       value.empty() ? u"10k" : value, r));
        }
    }
    Append(*project, Label(id++, 1, 60, 0, u"NET"));
    RecordingSurface sheet(4800, 6600);
    // This is a portrait 4800 x 6600 sheet at 600 dpi, drawn from the project alone.
    ASSERT_TRUE(RenderProjectPageForPrint(*project, 1, sheet, 4800, 6600, 600));
    const std::string actual = Transcript(sheet.primitives());
    // With the variable set, the transcript overwrites the golden file and the test is skipped
    // instead of compared.
    if (std::getenv("KES_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden;
    std::ostringstream expected;
    expected << in.rdbuf();
    // The texts are compared as a boolean, so a failure prints a short message instead of both
    // transcripts.
    EXPECT_TRUE(actual == expected.str()) << "the printed symbols differ from " << golden;
}

TEST(RenderPageForPrint, EmptyPageAndASingleJunction) {
    CanvasFixture f;
    RecordingSurface blank(3300, 2400);
    ASSERT_TRUE(RenderPageForPrint(f.window, blank, 3300, 2400, 300));
    // An empty page prints no primitives at all, not even a background fill.
    EXPECT_TRUE(blank.primitives().empty()) << "a blank sheet";

    Append(*f.project, Junction(1, 1, 7, 7));
    RecordingSurface one(3300, 2400);
    ASSERT_TRUE(RenderPageForPrint(f.window, one, 3300, 2400, 300));
    ASSERT_EQ(one.primitives().size(), 1u);
    // Scale (2400 - 150) / 4 = 562.5 dots a unit, far beyond the screen's limits; centred.
    const Primitive& dot = one.primitives()[0];
    // The box runs from the centre minus the radius to the centre plus the radius plus one, so
    // (x1+x2-1)/2 recovers the centre, which must be the sheet's middle.
    EXPECT_EQ((dot.x1 + dot.x2 - 1) / 2, 3300 / 2);
    EXPECT_EQ((dot.y1 + dot.y2 - 1) / 2, 2400 / 2);

    RecordingSurface tiny(10, 10);
    // A 10 x 10 sheet at 600 dpi still renders. A zero width fails, and so does a window never
    // attached to a canvas.
    EXPECT_TRUE(RenderPageForPrint(f.window, tiny, 10, 10, 600)) << "a margin of one dot";
    EXPECT_FALSE(RenderPageForPrint(f.window, tiny, 0, 10, 600));
    FakePageWindow bare;
    EXPECT_FALSE(RenderPageForPrint(bare, tiny, 10, 10, 600));
}

// A device that records what the print command did with it.
class FakeDevice : public PrintDevice {
  public:
    // failAt counts steps from zero. The step with that index returns false, and -1 never fails.
    // The four steps are StartDocument, StartPage, EndPage and EndDocument.
    explicit FakeDevice(int failAt = -1) : failAt_(failAt) {}
    int Width() const override { return 3300; }
    int Height() const override { return 2400; }
    int Dpi() const override { return 300; }
    bool StartDocument(std::u16string_view name) override {
        log->push_back("start " + std::string(name.begin(), name.end()));
        return Step();
    }
    bool StartPage() override { return log->push_back("page"), Step(); }
    Surface* PageSurface() override { return &sheet; }
    bool EndPage() override { return log->push_back("end page"), Step(); }
    bool EndDocument() override { return log->push_back("end"), Step(); }
    void Abort() override { log->push_back("abort"); }
    RecordingSurface sheet{3300, 2400};
    // The test sets this before use, and every step appends to the log it points at.
    std::vector<std::string>* log;

  private:
    bool Step() { return failAt_-- != 0; }
    int failAt_;
};

TEST(PrintPageCommand, OutcomesAndMessages) {
    CanvasFixture f;
    Append(*f.project, Junction(1, 1, 7, 7));
    std::vector<std::string> log;
    // Each call wraps a new FakeDevice that logs into the shared vector and fails at the given
    // step.
    auto device = [&](int failAt) {
        auto d = std::make_unique<FakeDevice>(failAt);
        d->log = &log;
        return PrinterChoice{PrinterChoice::Chosen, std::move(d)};
    };

    // Cancelled: nothing shown, nothing printed.
    f.view().wireActive = 1;
    // With no printer queued, ChoosePrinter answers Cancelled.
    PrintPageCommand(f.view(), false);
    EXPECT_FALSE(f.view().wireActive) << "the gesture ends first";
    EXPECT_TRUE(f.window.errors.empty());
    EXPECT_TRUE(f.window.notices.empty());

    TempDir dir;
    f.window.pdfFiles.push_back({PdfFileChoice::Chosen, Wide(dir.File("page.pdf"))});
    // This PDF device ignores the descriptor. A full run logs all four steps and shows no notice.
    f.window.pdfDevices.push_back([&](int) { return std::move(device(-1).device); });
    PrintPageCommand(f.view(), true);
    EXPECT_EQ(log, (std::vector<std::string>{"start Kestrine schematic page", "page", "end page",
                                             "end"}));
    // false records the printer dialog of the cancelled run, and true the PDF file dialog.
    EXPECT_EQ(f.window.printerRequests, (std::vector<bool>{false, true}));
    EXPECT_TRUE(f.window.notices.empty());

    // Any step failing aborts a started document and says so.
    for (int failAt = 0; failAt < 4; ++failAt) {
        // With failAt 0, StartDocument itself fails, so no abort is logged. A failing StartPage,
        // EndPage or EndDocument comes after a started document and is followed by Abort.
        log.clear();
        f.window.notices.clear();
        f.window.printers.push_back(device(failAt));
        PrintPageCommand(f.view(), false);
        ASSERT_EQ(f.window.notices.size(), 1u) << failAt;
        EXPECT_EQ(f.window.notices[0], kPrintIncomplete);
        EXPECT_EQ(log.back() == "abort", failAt > 0) << failAt;
    }

    // Next come a failed printer dialog, a failed PDF file dialog, and a chosen PDF file with no
    // device queued. They are reported as two dialog failures and one unavailable PDF.
    f.window.printers.push_back({PrinterChoice::Failed, nullptr});
    f.window.pdfFiles.push_back({PdfFileChoice::Failed, {}});
    f.window.pdfFiles.push_back({PdfFileChoice::Chosen, Wide(dir.File("none.pdf"))});
    PrintPageCommand(f.view(), false);
    PrintPageCommand(f.view(), true);
    PrintPageCommand(f.view(), true);  // no PDF device can be made
    EXPECT_EQ(f.window.errors, (std::vector<std::u16string>{kPrintDialogFailure,
                                                            kPrintDialogFailure, kPdfUnavailable}));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"page.pdf"}) << "nothing made for none.pdf";
}

// A PDF that fails after part of it was written leaves the file it was to replace byte for byte,
// and nothing beside it.
TEST(PrintPageCommand, FailedPdfLeavesTheOldFile) {
    CanvasFixture f;
    TempDir dir;
    const std::string pdf = dir.File("page.pdf");
    WriteText(pdf, "old");
    std::vector<std::string> log;
    f.window.pdfFiles.push_back({PdfFileChoice::Chosen, Wide(pdf)});
    // The device writes a PDF header into the descriptor and then fails at its fourth step,
    // EndDocument. page.pdf must still read "old" and the directory must hold nothing else, so the
    // written bytes neither replaced the file nor stayed behind beside it.
    f.window.pdfDevices.push_back([&](int fd) {
        EXPECT_EQ(::write(fd, "%PDF-", 5), 5);
        auto d = std::make_unique<FakeDevice>(3);  // ending the document fails
        d->log = &log;
        return d;
    });
    PrintPageCommand(f.view(), true);
    EXPECT_EQ(log.back(), "abort");
    EXPECT_EQ(f.window.notices, std::vector<std::u16string>{kPrintIncomplete});
    EXPECT_EQ(ReadText(pdf), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"page.pdf"});
}

// A PDF named "-" is a file of that name in the current directory, not standard output.
TEST(PrintPageCommand, PdfNamedDashIsAFile) {
    CanvasFixture f;
    TempDir dir;
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    // The working directory moves into the temporary one so that the relative name resolves there.
    // It is restored before the expectations are checked.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    std::vector<std::string> log;
    f.window.pdfFiles.push_back({PdfFileChoice::Chosen, u"-"});
    f.window.pdfDevices.push_back([&](int fd) {
        EXPECT_EQ(::write(fd, "%PDF-", 5), 5);
        auto d = std::make_unique<FakeDevice>();
        d->log = &log;
        return d;
    });
    PrintPageCommand(f.view(), true);
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_TRUE(f.window.notices.empty());
    // The bytes written to the descriptor must end up in a file literally named -.
    EXPECT_EQ(ReadText(dir.File("-")), "%PDF-");
}

}  // namespace
}  // namespace kes
