// The Waveforms window offscreen: the trace list, the wheel, a dragged box, the pointer's
// readout, Home and double-click, and the exported PNG, SVG and CSV files.
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

#include "qt/waveform_window.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"
#include "waveform/waveform_csv.h"

namespace kes {
namespace {

using namespace kes::test;

SimulationResults RcTransient() {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    std::vector<double> in, out, current;
    for (int i = 0; i <= 500; ++i) {
        const double t = i * 1e-5;
        r.x.push_back(t);
        in.push_back(1.0);
        out.push_back(1.0 - std::exp(-t / 1e-3));
        current.push_back(-(1.0 - out.back()) / 1000.0);
    }
    r.traces = {{"V(IN)", false, "IN", in, {}},
                {"V(OUT)", false, "OUT", out, {}},
                {"I(V1)", true, "V1", current, {}}};
    return r;
}

void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Wheel(QWidget* w, QPoint at, int delta) {
    QWheelEvent event(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

struct Window {
    ScriptedDialogs dialogs;
    WaveformWindow window{dialogs, nullptr};
    Window() {
        window.SetResults(RcTransient());
        window.show();
        window.resize(1000, 600);
        QApplication::processEvents();
    }
    WaveformPlot& plot() { return window.plot(); }
    QWidget* area() { return window.plotWidget(); }
};

TEST(WaveformWindowGui, TraceListFollowsTheChoicesAndProbes) {
    Window w;
    QListWidget* list = w.window.traceList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("V(IN)"));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);

    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(w.plot().IsShown(0));
    list->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(w.plot().IsShown(2));
    EXPECT_EQ(w.plot().Layout().panes.size(), 2u);

    // A probe on the net IN checks it again; new results keep the choices.
    w.window.AddTrace("IN");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    w.window.SetResults(RcTransient());
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(w.plot().Width(), w.area()->width());
}

TEST(WaveformWindowGui, WheelDragPointerHomeAndDoubleClick) {
    Window w;
    QWidget* area = w.area();
    const PaneLayout pane = w.plot().Layout().panes[0];
    const QPoint middle((pane.box.left + pane.box.right) / 2, (pane.box.top + pane.box.bottom) / 2);

    // The pointer's time and every shown trace's value there.
    Send(area, QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(w.plot().CursorX().has_value());
    EXPECT_NEAR(*w.plot().CursorX(), 2.5e-3, 2e-5);
    const std::string readout = w.plot().Layout().cursorText;
    EXPECT_EQ(readout.rfind("time = 2.5", 0), 0u) << readout;

    // One notch of the wheel zooms in around the pointer.
    const double under = w.plot().PixelToX(middle.x());
    Wheel(area, middle, 120);
    EXPECT_TRUE(w.plot().Zoomed());
    EXPECT_NEAR(w.plot().ViewHi() - w.plot().ViewLo(), 5e-3 / 1.25, 1e-12);
    EXPECT_NEAR(w.plot().PixelToX(middle.x()), under, 1e-9);

    // Home goes back to the whole sweep.
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Home);
    EXPECT_FALSE(w.plot().Zoomed());

    // A dragged box zooms to its span; while dragging, the box is drawn.
    const QPoint from(pane.box.left + 100, pane.box.top + 20);
    const QPoint to(pane.box.left + 300, pane.box.bottom - 20);
    Send(area, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(area, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(w.plot().DragBox().has_value());
    const double lo = w.plot().PixelToX(from.x()), hi = w.plot().PixelToX(to.x());
    Send(area, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(w.plot().DragBox().has_value());
    EXPECT_NEAR(w.plot().ViewLo(), lo, 1e-12);
    EXPECT_NEAR(w.plot().ViewHi(), hi, 1e-12);
    EXPECT_TRUE(w.plot().ManualY(PaneKind::Voltage).has_value());

    // A click is no box; a double-click resets.
    Send(area, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    Send(area, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(w.plot().Zoomed());
    Send(area, QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(w.plot().Zoomed());

    // Leaving the plot takes the cursor away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area, &leave);
    EXPECT_FALSE(w.plot().CursorX().has_value());
}

TEST(WaveformWindowGui, ExportsPngSvgAndCsv) {
    Window w;
    TempDir dir;
    w.dialogs.writeChoices.push_back({FileChoice::Chosen, Wide(dir.File("plot.png")), 0});
    w.dialogs.writeChoices.push_back({FileChoice::Chosen, Wide(dir.File("plot")), 1});
    w.dialogs.writeChoices.push_back({FileChoice::Chosen, Wide(dir.File("wave.csv")), 0});
    w.window.ExportPlot();
    w.window.ExportPlot();
    w.window.ExportData();
    ASSERT_EQ(w.dialogs.writeDialogs.size(), 3u);
    EXPECT_EQ(w.dialogs.writeDialogs[0].caption, u"Export Plot");
    EXPECT_EQ(w.dialogs.writeDialogs[0].filters.size(), 2u);
    EXPECT_EQ(w.dialogs.writeDialogs[2].suggestion, u"waveforms.csv");
    EXPECT_TRUE(w.dialogs.messages.empty());

    // The PNG is the plot at the window's size, with the traces in their colours.
    QImage png(QString::fromStdString(dir.File("plot.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), w.area()->size());
    const Color out = w.plot().TraceColor(1);
    int outPixels = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            outPixels += png.pixelColor(x, y) == QColor(out.r, out.g, out.b);
        }
    }
    EXPECT_GT(outPixels, 500);

    // The SVG (named without an extension: the chosen filter decides) keeps texts as text.
    const std::string svg = ReadText(dir.File("plot"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("time (s)"), std::string::npos);
    EXPECT_NE(svg.find("V(OUT)"), std::string::npos);

    EXPECT_EQ(ReadText(dir.File("wave.csv")), WaveformDataCsv(RcTransient()));
    EXPECT_EQ(w.window.status()->text().toStdString(), "Data written to " + dir.File("wave.csv"));

    // A file that cannot be written is named with the cause, and the old one stays.
    WriteText(dir.File("keep.png"), "old");
    w.dialogs.writeChoices.push_back({FileChoice::Chosen, Wide(dir.path()), 0});
    w.window.ExportPlot();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].caption, u"Export Plot");
    EXPECT_EQ(Narrow(w.dialogs.messages[0].text).rfind("cannot write " + dir.path(), 0), 0u);
    EXPECT_EQ(w.dialogs.messages[0].icon, MessageIcon::Error);
    // Cancelled: nothing asked, nothing written.
    w.window.ExportData();
    EXPECT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(ReadText(dir.File("keep.png")), "old");
}

}  // namespace
}  // namespace kes
