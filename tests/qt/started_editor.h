// The editor as the program starts it, offscreen, with scripted dialogs: shown, active, with its
// untitled project and first page. Unsaved changes are dropped at the end so that closing asks
// nothing.
#pragma once

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include "qt/main_window.h"
#include "qt/page_widget.h"
#include "support/scripted_dialogs.h"

namespace kes::test {

struct StartedEditor {
    ScriptedDialogs dialogs;
    MainWindow w{dialogs};

    StartedEditor() {
        w.show();
        QApplication::setActiveWindow(&w);
        w.frame().Start();
        QApplication::processEvents();
    }
    ~StartedEditor() { w.frame().state().modified = false; }
    StartedEditor(const StartedEditor&) = delete;
    StartedEditor& operator=(const StartedEditor&) = delete;

    // The active page window's canvas, or null when none is open.
    PageWidget* page() {
        auto* sub = w.mdiArea()->currentSubWindow();
        return sub ? qobject_cast<PageWidget*>(sub->widget()) : nullptr;
    }
    Project& project() { return w.frame().state().project; }
    // The pixel of grid point (gx, gy) on a page at 100% whose view starts at (-1, -1).
    static QPoint At(int gx, int gy) { return QPoint((gx + 1) * 16, (gy + 1) * 16); }
    void Click(int gx, int gy, Qt::KeyboardModifiers m = {}) {
        QTest::mouseMove(page(), At(gx, gy));
        QTest::mouseClick(page(), Qt::LeftButton, m, At(gx, gy));
    }
};

}  // namespace kes::test
