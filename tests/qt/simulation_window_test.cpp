// The Simulation menu's windows offscreen: the setup and models dialogs as objects, and a real
// run through the main window with its Cancel button, Esc, the results list and the page's texts.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/window_layout.h"
#include "canvas/canvas_paint.h"
#include "document/extensions.h"
#include "qt/simulation_dialogs.h"
#include "qt/simulation_run.h"
#include "qt/started_editor.h"
#include "qt/waveform_window.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

// Looks a child up by object name. A missing child is recorded as a non-fatal failure naming it,
// and the caller still receives null.
template <typename T>
T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Type(QLineEdit* edit, const QString& text) {
    // Selecting everything first makes the typed keys replace the old text instead of appending to
    // it. The keys are sent as real key events, so the field sees them as a user's typing.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Processes events until done() holds or the seconds pass.
bool EventsUntil(const std::function<bool()>& done, int seconds = 60) {
    QElapsedTimer clock;
    clock.start();
    // done() is checked before any waiting, so a condition that already holds returns at once. On
    // timeout it returns false, and callers wrap it in ASSERT_TRUE. The default of 60 gives a
    // limit of 60000 ms.
    while (!done()) {
        if (clock.elapsed() > seconds * 1000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

TEST(SimulationDialogsGui, SetupOpensOnItsPageRefusesBadValuesAndKeepsGoodOnes) {
    // The form starts from a default setup, and only the analysis is changed. The dialog must open
    // on the AC sweep tab, index 2, showing the default stop of "1Meg".
    SimulationSetupForm form = SetupFormOf(SimulationSetup{});
    form.analysis = Analysis::AcSweep;
    SimulationSetupDialog dialog(form, nullptr);
    dialog.show();
    EXPECT_EQ(Child<QTabWidget>(dialog, "analysis")->currentIndex(), 2);
    EXPECT_EQ(Child<QLineEdit>(dialog, "acStop")->text(), QStringLiteral("1Meg"));

    // A start of 2Meg is above the 1Meg stop, so OK is refused and the reason is shown.
    Type(Child<QLineEdit>(dialog, "acStart"), QStringLiteral("2Meg"));
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << "a refusal keeps the dialog open";
    EXPECT_EQ(dialog.problem()->text(),
              QStringLiteral("The start frequency must be below the stop frequency."));

    // "10Hz" must parse to the number 10, its unit text dropped, and 40 points per decade are
    // stored as an unsigned count.
    Type(Child<QLineEdit>(dialog, "acStart"), QStringLiteral("10Hz"));
    Type(Child<QLineEdit>(dialog, "acPoints"), QStringLiteral("40"));
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.setup().analysis, Analysis::AcSweep);
    EXPECT_DOUBLE_EQ(dialog.setup().acStart, 10);
    EXPECT_EQ(dialog.setup().acPointsPerDecade, 40u);
}

TEST(SimulationDialogsGui, ModelsDialogShowsTheReasonOfARefusalAndKeepsGoodText) {
    // The diode and a ground symbol are added, but the list holds one row, for D1 alone. Column 2
    // shows "default" while no model text is set.
    auto project = NewProject(1);
    Append(*project, Component(1, 1, 0, 0, kDiode, u"D1"));
    Append(*project, Component(2, 1, 0, 10, kGnd, u"GND1"));
    EditHistory history{};
    int changes = 0;
    // The callback counts change notifications, so the test can prove that a refused text changes
    // nothing.
    ComponentModels models(*project, history, [&] { ++changes; });
    ComponentModelsDialog dialog(models, nullptr);
    dialog.show();
    QTableWidget* list = dialog.list();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("D1"));
    EXPECT_EQ(list->item(0, 2)->text(), QStringLiteral("default"));

    // Keeping this text is refused: a reason is shown, the editor still holds the text, and no
    // change is counted.
    dialog.editor()->setPlainText(QStringLiteral(".include /etc/passwd"));
    QTest::mouseClick(Child<QPushButton>(dialog, "keep"), Qt::LeftButton);
    EXPECT_FALSE(dialog.reason()->text().isEmpty());
    EXPECT_EQ(dialog.editor()->toPlainText(), QStringLiteral(".include /etc/passwd"))
        << "the text stays to be mended";
    EXPECT_EQ(changes, 0);

    // An accepted model is written to D1. Column 2 shows its name, one change is counted, and the
    // edit adds exactly one history step.
    dialog.editor()->setPlainText(QStringLiteral(".model SLOW D(Is=1f N=2)"));
    QTest::mouseClick(Child<QPushButton>(dialog, "keep"), Qt::LeftButton);
    EXPECT_TRUE(dialog.reason()->text().isEmpty()) << dialog.reason()->text().toStdString();
    EXPECT_EQ(list->item(0, 2)->text(), QStringLiteral("SLOW"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(history.position, 1u);

    // Clear puts the row back to "default", empties the editor, and removes the SpiceModel field
    // from component 1.
    QTest::mouseClick(Child<QPushButton>(dialog, "clear"), Qt::LeftButton);
    EXPECT_EQ(list->item(0, 2)->text(), QStringLiteral("default"));
    EXPECT_TRUE(dialog.editor()->toPlainText().isEmpty());
    EXPECT_FALSE(FieldGet(*project, 1, FieldTag::SpiceModel));
    HistoryReset(history);
}

// V1 of 10 V on GND, R1 to the net MID, `second` from MID to GND.
void DrawDivider(Project& p, uint32_t second, std::u16string_view value) {
    Append(p, Component(100, 1, 10, 10, kVoltageSource, u"V1", u"10"));
    Append(p, Component(101, 1, 14, 14, kGnd, u"GND1"));
    Append(p, Component(102, 1, 10, 2, kResistor, u"R1", u"1k"));
    Append(p, Wire(103, 1, 6, 10, 6, 2));
    Append(p, Label(104, 1, 18, 2, u"MID"));
    Append(p, Wire(105, 1, 14, 2, 22, 2));
    Append(p, Component(106, 1, 26, 2, second, second == kResistor ? u"R2" : u"C1", value));
    Append(p, Component(107, 1, 30, 6, kGnd, u"GND2"));
}

TEST(SimulationWindowGui, AnOperatingPointFillsItsListAndThePageWhileTheWindowStaysLive) {
    StartedEditor app;
    DrawDivider(app.project(), kResistor, u"1k");
    // The run is started and the command returns while it is still going: the Cancel button and
    // the "Simulating" status are already visible. A failed ASSERT streams messages[0], which
    // gtest evaluates only on failure, so an empty list is never indexed.
    app.w.Command(cmd::kOperatingPoint);
    ASSERT_TRUE(app.dialogs.messages.empty()) << Narrow(app.dialogs.messages[0].text);
    SimulationRun* run = app.w.simulationRun();
    EXPECT_TRUE(run->cancelButton()->isVisible());
    EXPECT_TRUE(app.w.statusLabel()->text().contains(QStringLiteral("Simulating")));
    ASSERT_TRUE(EventsUntil([&] { return !app.w.frame().simulation().Running(); }));
    ASSERT_TRUE(app.dialogs.messages.empty()) << Narrow(app.dialogs.messages[0].text);
    EXPECT_FALSE(run->cancelButton()->isVisible());

    OperatingPointWindow* list = run->operatingPointWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // It opens in the main window's lower right corner, not at the screen's.
    const QRect main = app.w.frameGeometry();
    const QRect work = app.w.screen()->availableGeometry();
    // The expected position is computed from the main window's frame, the results window's size
    // and the screen's available area. The window must sit exactly there, with its centre inside
    // the main window.
    const WindowRect at =
        ResultsWindowPosition({main.x(), main.y(), main.width(), main.height()}, list->width(),
                              list->height(), {work.x(), work.y(), work.width(), work.height()});
    EXPECT_EQ(list->pos(), QPoint(at.x, at.y));
    EXPECT_TRUE(main.contains(list->frameGeometry().center()));
    QStringList rows;
    // Rows are gathered as "name=value" from columns 0 and 1, so the checks do not depend on row
    // order.
    for (int i = 0; i < list->list()->topLevelItemCount(); ++i) {
        rows << list->list()->topLevelItem(i)->text(0) + QLatin1Char('=') +
                    list->list()->topLevelItem(i)->text(1);
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("MID=5 V"))) << rows.join(u',').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("I(V1)=-5 mA"))) << rows.join(u',').toStdString();

    // The page shows the values on their pale boxes, in ink of the note's colour (text is
    // smoothed, so its pixels are counted by hue); where they stand is the frame's test.
    const QColor pale(kNoteBackground.r, kNoteBackground.g, kNoteBackground.b);
    // Counts pixels exactly equal to the note background, and, through ink, pixels whose red
    // exceeds green by more than 40 while blue exceeds green by more than 20. Returns the
    // background count.
    const auto count = [&](const QImage& image, int& ink) {
        int box = 0;
        ink = 0;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                box += c == pale;
                ink += c.red() > c.green() + 40 && c.blue() > c.green() + 20;
            }
        }
        return box;
    };
    int ink = 0;
    EXPECT_GT(count(app.page()->Render(), ink), 600) << "three boxes";
    EXPECT_GT(ink, 45);
    // Deleting every object must also remove the shown values, leaving no pale pixels at all.
    app.w.Command(cmd::kSelectAll);
    app.w.Command(cmd::kDelete);
    EXPECT_EQ(count(app.page()->Render(), ink), 0) << "the edit took the values away";
}

TEST(SimulationWindowGui, EscAndTheCancelButtonStopALongRun) {
    StartedEditor app;
    DrawDivider(app.project(), kCapacitor, u"1u");
    // Pass 0 stops the run with the Cancel button, and pass 1 stops it with Esc on the page.
    for (int how = 0; how < 2; ++how) {
        SimulationSetupForm form = SetupFormOf(SimulationSetup{});
        form.analysis = Analysis::Transient;
        // A 2u step to a 10 s stop is 10 / 2e-6 = 5,000,000 steps. That is long enough to still be
        // running after the 300 ms wait, so it is the stop that ends the run.
        form.tranStep = u"2u";
        form.tranStop = u"10";
        // The scripted dialogs answer the setup dialog with this form.
        app.dialogs.setupForms = {form};
        app.w.Command(cmd::kTransient);
        ASSERT_TRUE(app.w.frame().simulation().Running());
        QTest::qWait(300);
        EXPECT_TRUE(app.w.frame().simulation().Running());
        if (how == 0) {
            QTest::mouseClick(app.w.simulationRun()->cancelButton(), Qt::LeftButton);
        } else {
            // The page is given focus so the Esc key reaches it.
            app.page()->setFocus();
            QTest::keyClick(app.page(), Qt::Key_Escape);
        }
        ASSERT_TRUE(EventsUntil([&] { return !app.w.frame().simulation().Running(); }, 15)) << how;
        EXPECT_TRUE(app.w.statusLabel()->text().contains(QStringLiteral("Simulation cancelled.")))
            << app.w.statusLabel()->text().toStdString();
    }
    // Cancelling is reported on the status line only, never in a message box.
    EXPECT_TRUE(app.dialogs.messages.empty());
}

TEST(SimulationWindowGui, ATransientOpensTheWaveformsAndAClickOnAWireProbesItsNet) {
    StartedEditor app;
    DrawDivider(app.project(), kCapacitor, u"1u");
    // With no results yet, asking for the waveforms must give exactly one message.
    app.w.Command(cmd::kViewWaveforms);
    ASSERT_EQ(app.dialogs.messages.size(), 1u) << "nothing to show yet";
    SimulationSetupForm form = SetupFormOf(SimulationSetup{});
    form.analysis = Analysis::Transient;
    form.tranStep = u"10u";
    // A 10u step to 3m is 300 steps, a short run. Afterwards the message count must still be one,
    // because the run adds no messages.
    form.tranStop = u"3m";
    app.dialogs.setupForms = {form};
    app.w.Command(cmd::kTransient);
    ASSERT_TRUE(EventsUntil([&] { return !app.w.frame().simulation().Running(); }));
    ASSERT_EQ(app.dialogs.messages.size(), 1u) << Narrow(app.dialogs.messages.back().text);
    WaveformWindow* waves = app.w.simulationRun()->waveformWindow();
    ASSERT_NE(waves, nullptr);
    EXPECT_TRUE(waves->isVisible());
    // A window the window system keeps above the main window (a plain top-level one goes under
    // it at the next click on the page or file dialog of the main window's).
    EXPECT_EQ(waves->windowType(), Qt::Dialog);
    EXPECT_EQ(waves->windowHandle()->transientParent(), app.w.windowHandle());
    WaveformPlot& plot = waves->plot();
    EXPECT_TRUE(plot.HasWaveforms());
    // Every trace is hidden first, so that a trace shown afterwards can only come from the probe
    // click.
    for (const TraceChoice& c : plot.Choices()) {
        plot.SetShown(c.name, false);
    }
    // Returns false for a name that is not among the choices, as well as for a hidden trace.
    const auto shown = [&](const std::string& name) {
        for (const TraceChoice& c : plot.Choices()) {
            if (c.name == name) {
                return c.shown;
            }
        }
        return false;
    };
    ASSERT_FALSE(shown("V(MID)"));

    // Grid point (20, 2) maps to the pixel (336, 48), which lies on wire 105 from (14, 2) to (22,
    // 2); that wire meets the MID label.
    app.Click(20, 2);  // on wire 105
    EXPECT_TRUE(shown("V(MID)"));
    CanvasView& v = *app.page()->canvas;
    ASSERT_EQ(v.selectionCount, 1u) << "the click still selects";
    EXPECT_EQ(v.selection[0], 105u);
    EXPECT_TRUE(app.w.statusLabel()->text().contains(QStringLiteral("Probe: V(MID)")))
        << app.w.statusLabel()->text().toStdString();

    // Once the window is closed, a click only selects.
    waves->close();
    // V(MID) is hidden again after the window closes, so the check below can only see whether the
    // click probed it.
    plot.SetShown("V(MID)", false);
    app.Click(20, 2);
    EXPECT_FALSE(shown("V(MID)"));
}

}  // namespace
}  // namespace kes
