// One pointer move over the worst-case page in the real editor window: the event, the cursor
// update, the frame's title, status and menu refresh, and the repaint of the page.
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include "qt/main_window.h"
#include "qt/page_widget.h"
#include "qt/qt_dialogs.h"
#include "worst_case_page.h"

namespace {

using namespace kes;

void BM_PointerMove_WorstCase(benchmark::State& state) {
    QtDialogs dialogs;  // nothing is asked
    MainWindow window(dialogs);
    window.resize(2100, 1300);
    window.show();
    Frame& frame = window.frame();
    frame.Start();
    frame.CloseAllPageWindows();
    bench::BuildWorstCasePage(frame.state().project);
    PageWindow* opened = frame.OpenPageWindow(0);
    auto* page = dynamic_cast<PageWidget*>(opened);
    if (page == nullptr) {
        state.SkipWithError("no page window");
        return;
    }
    page->parentWidget()->showNormal();
    page->setFixedSize(bench::kScreenWidth, bench::kScreenHeight);
    page->parentWidget()->adjustSize();
    bench::SetWorstCaseView(*page->canvas);
    QApplication::processEvents();
    page->repaint();  // the page's picture is made once, as after any edit

    int step = 0;
    for (auto _ : state) {
        const QPointF at(400 + (step % 50) * 7, 300 + (step % 30) * 5);
        ++step;
        QMouseEvent move(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        page->repaint();
    }
    frame.state().modified = false;
}
BENCHMARK(BM_PointerMove_WorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
