// The editor as the program wires it (main window, frame, recovery timer and settings), with the
// dialogs port scripted, for the tests that kill it and start it again:
//   recovery_editor draw        draws two wires, prints "drawn N" (objects), then runs on
//   recovery_editor draw-loop   keeps adding wire segments until it is killed
//   recovery_editor restore     answers the start-up question with Restore and prints what it
//                               found: "asked N", "refused N", "objects N", "title T" and one
//                               "wire x1 y1 x2 y2" line per wire; then ends normally
#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

#include "qt/main_window.h"
#include "qt/page_widget.h"
#include "qt/recovery_timer.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace kes;

PageWidget* ActivePage(MainWindow& w) {
    auto* sub = w.mdiArea()->currentSubWindow();
    return sub ? qobject_cast<PageWidget*>(sub->widget()) : nullptr;
}

// The pixel of grid point (gx, gy) on a maximised page at 100%, whose view starts at (-1, -1).
QPoint At(int gx, int gy) {
    return QPoint((gx + 1) * 16, (gy + 1) * 16);
}

void Click(PageWidget* page, int gx, int gy) {
    QTest::mouseMove(page, At(gx, gy));
    QTest::mouseClick(page, Qt::LeftButton, {}, At(gx, gy));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "draw" && mode != "draw-loop" && mode != "restore") {
        std::fprintf(stderr, "usage: recovery_editor draw|draw-loop|restore\n");
        return 2;
    }
    QApplication app(argc, argv);
    test::ScriptedDialogs dialogs;
    if (mode == "restore") {
        dialogs.answers = {MessageAnswer::Restore};
    }
    RecoveryTimer recovery;
    MainWindow w(dialogs);
    recovery.Attach(w.frame());
    w.show();
    QApplication::setActiveWindow(&w);
    w.frame().Start();
    QApplication::processEvents();

    if (mode == "restore") {
        int asked = 0, refused = 0;
        for (const test::AskedMessage& m : dialogs.messages) {
            asked += m.buttons == MessageButtons::RestoreDiscardNotNow;
            refused += m.buttons == MessageButtons::Ok;
        }
        const Project& p = w.frame().state().project;
        std::printf("asked %d\nrefused %d\nobjects %u\ntitle %s\n", asked, refused, p.objectCount,
                    w.windowTitle().toStdString().c_str());
        for (uint32_t i = 0; i < p.objectCount; ++i) {
            const SchematicObject& o = p.objects[i];
            if (o.kind == uint32_t(ObjectKind::Wire)) {
                std::printf("wire %d %d %d %d\n", o.x1, o.y1, o.x2, o.y2);
            }
        }
        for (const test::AskedMessage& m : dialogs.messages) {
            if (m.buttons == MessageButtons::Ok) {
                std::printf("message %s\n", test::Narrow(m.text).c_str());
            }
        }
        std::fflush(stdout);
        return 0;  // a normal end: the window goes and takes this editor's copies with it
    }

    PageWidget* page = ActivePage(w);
    if (page == nullptr) {
        return 1;
    }
    page->parentWidget()->showMaximized();
    QApplication::processEvents();
    QTest::keyClick(page, Qt::Key_W);
    if (mode == "draw") {
        Click(page, 2, 2);
        Click(page, 8, 2);
        Click(page, 8, 6);
        QTest::keyClick(page, Qt::Key_Escape);
        std::printf("drawn %u\n", w.frame().state().project.objectCount);
        std::fflush(stdout);
        return QApplication::exec();
    }
    // draw-loop: one click every 20 ms, a chain of segments zigzagging down the page.
    int step = 0;
    QTimer drawing;
    QObject::connect(&drawing, &QTimer::timeout, [&] {
        if (w.frame().state().project.objectCount >= 1800) {
            return;
        }
        const int row = step % 40;
        Click(page, (step / 2) % 2 == 0 ? 2 : 30, row);
        ++step;
    });
    drawing.start(20);
    return QApplication::exec();
}
