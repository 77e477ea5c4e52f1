// Drawing on a real page window offscreen with real mouse and key events.
#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "app/commands.h"
#include "canvas/canvas_print.h"
#include "document/project_file.h"
#include "qt/main_window.h"
#include "qt/page_widget.h"
#include "qt/started_editor.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// Maximized, so that the page's view starts at grid point (-1, -1) at 100%.
struct Editor : StartedEditor {
    Editor() {
        page()->parentWidget()->showMaximized();
        QApplication::processEvents();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers m = {}) { QTest::keyClick(page(), key, m); }
};

TEST(PageWindowGui, WireToolTwoClicksAndUndo) {
    TempDir dir;
    Editor e;
    e.dialogs.saveChoices = {ChooseFile(dir.File("w.kschm"))};
    e.w.Command(cmd::kSave);
    ASSERT_FALSE(e.w.windowTitle().contains(QStringLiteral(" *")));

    e.Key(Qt::Key_W);
    EXPECT_TRUE(e.w.action(cmd::kWireTool)->isChecked());
    e.Click(2, 2);
    e.Click(8, 5);
    ASSERT_EQ(e.project().objectCount, 2u);
    EXPECT_TRUE(e.w.windowTitle().contains(QStringLiteral(".kschm * - Kestrine")));
    EXPECT_TRUE(e.w.action(cmd::kUndo)->isEnabled());
    QTest::keyClick(e.page(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.project().objectCount, 0u);
    EXPECT_TRUE(e.w.action(cmd::kRedo)->isEnabled());
    EXPECT_TRUE(e.w.statusLabel()->text().contains(QStringLiteral("| Wire | Grid (8, 5) | 100%")))
        << e.w.statusLabel()->text().toStdString();
}

// The kept picture of the page plus the preview gives exactly the full repaint, in every state.
TEST(PageWindowGui, KeptPictureEqualsFullRepaint) {
    Editor e;
    PageWidget* page = e.page();
    const auto same = [&](const char* state) {
        const QImage kept = page->Render(), full = page->RenderFull();
        ASSERT_EQ(kept.size(), full.size());
        EXPECT_TRUE(kept == full) << state;
    };
    same("idle, empty");
    e.Key(Qt::Key_W);
    e.Click(2, 2);
    e.Click(10, 2);
    e.Click(10, 8);
    QTest::mouseMove(page, Editor::At(14, 6));
    same("wire chain");
    e.Key(Qt::Key_Escape);
    ASSERT_TRUE(CanvasBeginPlacement(*page, [] {
        SchematicObject r{};
        r.kind = static_cast<uint32_t>(ObjectKind::Component);
        return r;
    }()));
    QTest::mouseMove(page, Editor::At(5, 12));
    same("placement");
    e.Click(5, 12);
    same("placed");
    e.Key(Qt::Key_Escape);
    e.Key(Qt::Key_S);
    QTest::mousePress(page, Qt::LeftButton, {}, Editor::At(6, 2));
    QTest::mouseMove(page, Editor::At(6, 4));
    same("drag");
    QTest::mouseRelease(page, Qt::LeftButton, {}, Editor::At(6, 4));
    same("after the drag");
    QTest::mousePress(page, Qt::LeftButton, {}, Editor::At(20, 20));
    QTest::mouseMove(page, Editor::At(30, 25));
    same("band");
    QTest::mouseRelease(page, Qt::LeftButton, {}, Editor::At(30, 25));
}

TEST(PageWindowGui, DrawSaveReopenACircuit) {
    TempDir dir;
    Editor e;
    PageWidget* page = e.page();
    // A source and a resistor feeding an LED to ground, with a tap and its net label.
    e.dialogs.objectAnswers = {{true, kVoltageSource, u"", u"9V"}};
    e.Key(Qt::Key_C);
    e.Key(Qt::Key_R);  // upright
    e.Click(6, 12);
    e.Key(Qt::Key_Escape);
    e.dialogs.objectAnswers = {{true, kResistor, u"", u"470"}};
    e.Key(Qt::Key_C);
    e.Click(16, 8);
    e.Key(Qt::Key_Escape);
    e.dialogs.objectAnswers = {{true, kLed, u"", u"red"}};
    e.Key(Qt::Key_C);
    e.Key(Qt::Key_R);
    e.Click(26, 12);
    e.Key(Qt::Key_Escape);
    e.dialogs.objectAnswers = {{true, kGnd, u"", u""}};
    e.Key(Qt::Key_C);
    e.Click(16, 24);  // its lead ends at (16, 20)
    e.Key(Qt::Key_Escape);

    e.Key(Qt::Key_W);
    e.Click(6, 8);  // source top to resistor
    e.Click(12, 8);
    e.Key(Qt::Key_Escape);
    e.Key(Qt::Key_W);
    e.Click(20, 8);  // resistor to LED top
    e.Click(26, 8);
    e.Key(Qt::Key_Escape);
    e.Key(Qt::Key_W);
    e.Click(6, 16);  // the ground rail: source bottom, LED bottom, ground lead
    e.Click(6, 18);
    e.Click(26, 18);
    e.Click(26, 16);
    e.Key(Qt::Key_Escape);
    e.Key(Qt::Key_W);
    e.Click(16, 18);  // from the middle of the rail, a T, down to the ground's lead
    e.Click(16, 20);
    e.Key(Qt::Key_Escape);
    e.dialogs.objectAnswers = {{true, -1, u"", u"LED_A"}};
    e.Key(Qt::Key_L);
    e.Click(23, 8);
    e.Key(Qt::Key_Escape);
    e.Key(Qt::Key_S);

    const Project& drawn = e.project();
    ASSERT_EQ(drawn.objectCount, 11u) << "4 components, 6 wires, 1 label";
    EXPECT_EQ(std::u16string(drawn.objects[0].reference), u"V1");
    EXPECT_EQ(std::u16string(drawn.objects[1].reference), u"R1");
    EXPECT_EQ(std::u16string(drawn.objects[2].reference), u"D1");
    EXPECT_EQ(std::u16string(drawn.objects[3].reference), u"GND1");
    EXPECT_EQ(std::u16string(drawn.objects[10].value), u"LED_A");
    // The drop into the rail makes a T, which shows a junction dot.
    const QImage shown = page->Render();
    EXPECT_EQ(shown.pixel(Editor::At(16, 18) + QPoint(2, 2)), qRgb(20, 85, 75));

    if (const char* shot = std::getenv("KES_CIRCUIT_SHOT")) {
        page->Render().save(QString::fromLocal8Bit(shot), "PNG");
    }

    const char* keep = std::getenv("KES_CIRCUIT_PROJECT");  // where to keep the file, if asked
    const std::string path = keep != nullptr ? std::string(keep) : dir.File("circuit.kschm");
    auto before = std::make_unique<Project>(drawn);
    e.dialogs.saveChoices = {ChooseFile(path)};
    e.w.Command(cmd::kSave);
    e.w.Command(cmd::kCloseProject);
    ASSERT_FALSE(e.w.frame().state().projectOpen);
    e.dialogs.openChoices = {ChooseFile(path)};
    e.w.Command(cmd::kOpenProject);
    ASSERT_TRUE(e.w.frame().state().projectOpen);
    const Project& back = e.project();
    ASSERT_EQ(back.objectCount, before->objectCount);
    for (uint32_t i = 0; i < back.objectCount; ++i) {
        EXPECT_TRUE(ObjectsEqual(back.objects[i], before->objects[i])) << "object " << i;
    }
}

// The editor's own message boxes and dialogs leave the gesture in progress as it is; the input
// going to another application ends it.
TEST(PageWindowGui, OwnDialogsKeepTheGestureOtherApplicationsEndIt) {
    Editor e;
    PageWidget* page = e.page();
    e.Key(Qt::Key_W);
    e.Click(2, 2);
    ASSERT_TRUE(page->canvas->wireActive);

    // A dialog of the editor's takes the input, and gives it back.
    QDialog dialog(&e.w);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    ASSERT_FALSE(page->hasFocus());
    EXPECT_TRUE(page->canvas->wireActive) << "the chain stays with the same anchor";
    dialog.hide();
    QApplication::setActiveWindow(&e.w);
    page->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(page->canvas->wireActive);
    EXPECT_EQ(page->canvas->anchorX, 2);

    // Another application takes the input.
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(page->canvas->wireActive);
}

// Print Page to PDF writes one sheet of the active page to the file the user names; Print Page
// with its dialog cancelled prints nothing and says nothing.
TEST(PageWindowGui, PrintToPdfAndACancelledPrint) {
    TempDir dir;
    Editor e;
    e.dialogs.objectAnswers = {{true, kResistor, u"", u"470"}};
    e.Key(Qt::Key_C);
    e.Click(6, 6);
    e.Key(Qt::Key_Escape);
    const std::string pdf = dir.File("page.pdf");
    e.dialogs.pdfChoices = {ChooseFile(pdf)};
    e.w.Command(cmd::kPrintPdf);
    EXPECT_EQ(e.dialogs.pdfSuggestions, std::vector<std::u16string>{u"Untitled.pdf"});
    EXPECT_TRUE(e.dialogs.messages.empty());
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
    EXPECT_EQ(PdfInfo(pdf, "Title"), "Kestrine schematic page");
    const ProgramResult text = RunCommand("pdftotext " + pdf + " -");
    EXPECT_NE(text.out.find("R1"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("470"), std::string::npos);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"page.pdf"}) << "no temporary file left";

    e.w.Command(cmd::kPrintPage);  // the scripted print dialog is cancelled
    EXPECT_EQ(e.dialogs.printDialogs, 1);
    EXPECT_TRUE(e.dialogs.messages.empty());
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The PDF is written as every output of the program is: never over the open project's file
// (through a link neither), into a device or FIFO directly with its write errors shown, never
// into a directory, and over an existing file only once it is complete, keeping its mode.
TEST(PageWindowGui, PrintToPdfOutputs) {
    TempDir dir;
    Editor e;
    e.dialogs.objectAnswers = {{true, kResistor, u"", u"470"}};
    e.Key(Qt::Key_C);
    e.Click(6, 6);
    e.Key(Qt::Key_Escape);
    const std::string project = dir.File("p.kschm");
    e.dialogs.saveChoices = {ChooseFile(project)};
    e.w.Command(cmd::kSave);
    const std::vector<uint8_t> saved = ReadBytes(project);
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(::symlink("p.kschm", dir.File("link.pdf").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);

    const auto print = [&](const std::string& path) {
        e.dialogs.messages.clear();
        e.dialogs.pdfChoices = {ChooseFile(path)};
        e.w.Command(cmd::kPrintPdf);
        return e.dialogs.messages;
    };
    struct Refusal {
        std::string path, why;
    };
    for (const Refusal& r : {Refusal{project, "it is the input file"},
                             Refusal{dir.File("link.pdf"), "it is the same file as the input"},
                             Refusal{dir.File("folder"), "it is a directory"}}) {
        const std::vector<AskedMessage> messages = print(r.path);
        ASSERT_EQ(messages.size(), 1u) << r.path;
        EXPECT_EQ(messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(messages[0].caption, u"Kestrine");
        const std::string text = Narrow(messages[0].text);
        EXPECT_NE(text.find("Cannot write " + r.path + ": " + r.why), std::string::npos) << text;
    }
    EXPECT_EQ(ReadBytes(project), saved);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "link.pdf", "p.kschm"}));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("link.pdf"))));

    EXPECT_TRUE(print("/dev/null").empty());
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
    const std::vector<AskedMessage> full = print("/dev/full");
    ASSERT_EQ(full.size(), 1u) << "a full device is no success";
    EXPECT_EQ(full[0].text, kPrintIncomplete);
    EXPECT_EQ(full[0].icon, MessageIcon::Information);
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));

    // A FIFO receives the document itself, and stays a FIFO. Its reader is there before the
    // print (the window never waits for one), and a second writer held here keeps the reader
    // from seeing the end before the print has written.
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    const int heldOpen = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(heldOpen, 0);
    ASSERT_EQ(::fcntl(readEnd, F_SETFL, 0), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, size_t(n));
        }
    });
    const std::vector<AskedMessage> piped = print(fifo);
    ::close(heldOpen);
    reader.join();
    ::close(readEnd);
    EXPECT_TRUE(piped.empty());
    EXPECT_EQ(received.rfind("%PDF-", 0), 0u);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    // A FIFO that nothing reads is refused at once rather than hanging the window.
    const std::vector<AskedMessage> unread = print(fifo);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_NE(Narrow(unread[0].text).find("no program reads from it"), std::string::npos);

    // Replaced files keep their permission bits (a read-only one can be replaced only by root).
    for (const mode_t mode : {mode_t(0640), mode_t(0444)}) {
        if (mode == 0444 && ::geteuid() != 0) {
            continue;
        }
        const std::string pdf = dir.File("old" + std::to_string(mode) + ".pdf");
        WriteText(pdf, "old");
        ASSERT_EQ(::chmod(pdf.c_str(), mode), 0);
        EXPECT_TRUE(print(pdf).empty()) << mode;
        EXPECT_EQ(PdfInfo(pdf, "Pages"), "1") << mode;
        EXPECT_EQ(ModeOf(pdf) & 07777, mode);
    }
}

// A refused placement click shows its message, and the placement goes on.
TEST(PageWindowGui, RefusedPlacementGoesOn) {
    Editor e;
    e.dialogs.objectAnswers = {{true, kResistor, u"", u"1k"}};
    e.Key(Qt::Key_C);
    ASSERT_TRUE(e.page()->canvas->placing);
    e.Click(3, 3);
    ASSERT_EQ(e.project().objectCount, 1u);
    // A second component with the same reference is refused.
    std::memcpy(e.page()->canvas->pending.reference, u"R1", 3 * sizeof(char16_t));
    e.Click(9, 3);
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(e.project().objectCount, 1u);
    EXPECT_TRUE(e.page()->canvas->placing) << "the placement continues unchanged";
}

}  // namespace
}  // namespace kes
