// The Simulation menu through the frame without a display: the setup and the components' models
// as undoable edits (dialogs scripted), real runs of ngspice on a worker thread with their
// results over the page and in the list, cancelling, refusals, and the waveform probe.
#include "app/simulation_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/commands.h"
#include "app/fake_frame_window.h"
#include "app/frame.h"
#include "canvas/canvas_paint.h"
#include "canvas/canvas_print.h"
#include "document/atomic_save.h"
#include "document/extensions.h"
#include "support/scripted_dialogs.h"
#include "surface/recording_surface.h"

namespace kes {
namespace {

using namespace kes::test;

// The window system's share: tasks posted by the run's thread wait in a queue until the test
// pumps them on its own thread, as the event loop would.
class FakeSimulationWindows : public SimulationWindows {
  public:
    // Called from the run's thread, so the lock guards the queue against PumpUntil on the test
    // thread, and notify_all wakes a pump that is waiting for work.
    void Post(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_all();
    }
    // Runs posted tasks until done() holds; false when it does not within the time.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 60) {
        // One deadline covers the whole pump rather than each task, so a run that keeps posting
        // cannot stretch the wait beyond the given seconds.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // With a predicate, wait_until returns false only when the deadline passes and the
                // queue is still empty; a task queued just in time is still taken.
                if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
                    return false;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs outside the lock, so a task that posts another cannot deadlock on mutex_.
            task();
        }
        return true;
    }
    // Records each start and end of a run in order; one complete run leaves {true, false}.
    void ShowRunning(bool running) override { runningShown.push_back(running); }
    void ShowOperatingPoint(const OperatingPointListing& listing) override {
        listings.push_back(listing);
    }
    void ShowWaveforms(const SimulationResults& results) override {
        waveforms.push_back(results);
        // Showing results marks the window open; tests set open back to false to stand for the
        // user closing it.
        open = true;
    }
    bool WaveformsOpen() override { return open; }
    void AddWaveformTrace(const std::string& name) override { traces.push_back(name); }

    std::vector<bool> runningShown;
    std::vector<OperatingPointListing> listings;
    std::vector<SimulationResults> waveforms;
    std::vector<std::string> traces;
    bool open = false;

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

class WindowWithSimulation : public FakeFrameWindow {
  public:
    // The frame reaches the fake through this override, so everything a run posts lands in sim's
    // queue and lists.
    SimulationWindows* Simulation() override { return &sim; }
    FakeSimulationWindows sim;
};

// V1 (pins -4,0 and 4,0) on GND; R1 from V1's + to the labelled net; `second` (R2 or C1) from
// that net to a second GND.
std::vector<SchematicObject> Divider(uint32_t second = kResistor, std::u16string_view value = u"1k",
                                     std::u16string_view net = u"MID") {
    // With V1 at 10 V over R1 and R2 of 1k each, MID is 10 × 1k / 2k = 5 V and 10 / 2k = 5 mA
    // flows, which a run lists as I(V1) = -5 mA. Tests use the ids: 3 is R1, 4 the wire from V1's
    // +, 5 the label, 6 the MID wire and 7 the second part.
    return {Component(1, 1, 0, 0, kVoltageSource, u"V1", u"10"),
            Component(2, 1, 4, 4, kGnd, u"GND1"),
            Component(3, 1, 0, -8, kResistor, u"R1", u"1k"),
            Wire(4, 1, -4, 0, -4, -8),
            Label(5, 1, 8, -8, net),
            Wire(6, 1, 4, -8, 12, -8),
            Component(7, 1, 16, -8, second, second == kResistor ? u"R2" : u"C1", value),
            Component(8, 1, 20, -4, kGnd, u"GND2")};
}

struct SimulationFixture : ::testing::Test {
    WindowWithSimulation window;
    ScriptedDialogs dialogs;
    std::unique_ptr<Frame> frame = std::make_unique<Frame>(window, dialogs);
    TempDir dir;
    void TearDown() override {
        // Ends the simulation side of the project before the page windows are destroyed.
        frame->simulation().ProjectClosing();
        while (!window.windows.empty()) {
            window.DestroyPageWindow(window.windows.back().get());
        }
    }
    FrameState& s() { return frame->state(); }
    SimulationCommands& sim() { return frame->simulation(); }

    void Open(const std::vector<SchematicObject>& objects) {
        auto p = NewProject(1);
        for (const SchematicObject& o : objects) {
            Append(*p, o);
        }
        const std::string path = dir.File("p.kschm");
        char16_t m[512];
        // The project is saved to a temporary file and opened through the frame, so tests go
        // through the same open path as a file the user picks; m takes any error text.
        ASSERT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
        frame->OpenProjectFile(Wide(path), false);
        ASSERT_EQ(window.windows.size(), 1u);
    }
    FakePageWindow& Page() { return *window.windows.front(); }
    // The history position counts undoable steps, so it stays 0 when a command refuses or changes
    // nothing.
    uint32_t Steps() { return Page().canvas->history.position; }
    bool WaitForRun() {
        return window.sim.PumpUntil([this] { return !sim().Running(); });
    }
    std::vector<std::u16string> Texts(FakePageWindow& w) {
        RecordingSurface dc(w.width, w.height);
        CanvasPaint(*w.canvas, dc);
        std::vector<std::u16string> texts;
        for (const Primitive& p : dc.primitives()) {
            // Only text in the note colour is kept, so part labels and values on the page do not
            // count as result notes.
            if (p.kind == PrimitiveKind::Text && p.color == kNoteColor) {
                texts.push_back(p.text);
            }
        }
        return texts;
    }
    SimulationSetupForm Form(void (*edit)(SimulationSetupForm&)) {
        SimulationSetupForm f = SetupFormOf(SimulationSetup{});
        edit(f);
        return f;
    }
};

// ---- Simulation Setup --------------------------------------------------------------------

TEST_F(SimulationFixture, SetupKeepsTypedValuesAsOneUndoableStep) {
    Open(Divider());
    // Cleared first, so the check further down shows that the setup command itself marked the
    // project changed.
    s().modified = false;
    dialogs.setupForms = {Form([](SimulationSetupForm& f) {
        f.analysis = Analysis::Transient;
        f.tranStep = u"10us";
        f.tranStop = u"5m";
        f.acPoints = u"50";
        f.acStart = u"10Hz";
        f.acStop = u"1Meg";
    })};
    // The scripted dialog first shows the project's current setup, here the defaults, and then
    // returns the one form queued above.
    frame->OnCommand(cmd::kSimulationSetup);
    ASSERT_EQ(dialogs.setupShown.size(), 1u);
    EXPECT_EQ(dialogs.setupShown[0].analysis, Analysis::OperatingPoint);
    EXPECT_EQ(dialogs.setupShown[0].tranStep, u"1u") << "the defaults as SPICE writes them";
    EXPECT_EQ(dialogs.setupShown[0].acStop, u"1Meg");
    SimulationSetup kept = GetSimulationSetup(s().project);
    EXPECT_EQ(kept.analysis, Analysis::Transient);
    // "10us" reads as 10e-6, "5m" as 5e-3 and "1Meg" as 1e6; the AC points become an integer.
    EXPECT_DOUBLE_EQ(kept.tranStep, 10e-6);
    EXPECT_DOUBLE_EQ(kept.tranStop, 5e-3);
    EXPECT_EQ(kept.acPointsPerDecade, 50u);
    EXPECT_DOUBLE_EQ(kept.acStart, 10);
    EXPECT_DOUBLE_EQ(kept.acStop, 1e6);
    EXPECT_TRUE(s().modified);
    EXPECT_EQ(Steps(), 1u);

    // The same values again, or Cancel: no step.
    dialogs.setupForms = {SetupFormOf(kept)};
    frame->OnCommand(cmd::kSimulationSetup);
    EXPECT_EQ(dialogs.setupShown.back().analysis, Analysis::Transient);
    // No form is left queued, so this opening of the dialog is the Cancel case.
    frame->OnCommand(cmd::kSimulationSetup);
    EXPECT_EQ(Steps(), 1u);

    frame->OnCommand(cmd::kUndo);
    EXPECT_EQ(GetSimulationSetup(s().project).analysis, Analysis::OperatingPoint);
    // Undo removes the stored field altogether rather than leaving one with default values.
    EXPECT_FALSE(FieldGet(s().project, kProjectFieldsId, FieldTag::SimulationSetup));
    frame->OnCommand(cmd::kRedo);
    EXPECT_DOUBLE_EQ(GetSimulationSetup(s().project).tranStop, 5e-3);
}

TEST_F(SimulationFixture, SetupReadsEngineeringNotation) {
    Open(Divider());
    const struct {
        const char16_t* step;
        double value;
    } cases[] = {{u"1u", 1e-6},   {u"2u2", 2.2e-6},  {u"10ms", 10e-3}, {u" 0.5m ", 0.5e-3},
                 {u"1e-7", 1e-7}, {u"100n", 100e-9}, {u"3s", 3}};
    for (const auto& c : cases) {
        SimulationSetupForm f = SetupFormOf(SimulationSetup{});
        f.tranStep = c.step;
        // A stop of 10 s keeps every step listed above within the rule that the step must not be
        // longer than the stop.
        f.tranStop = u"10";
        SimulationSetup setup;
        std::u16string problem;
        ASSERT_TRUE(ReadSetupForm(f, setup, problem)) << Narrow(c.step) << Narrow(problem);
        EXPECT_DOUBLE_EQ(setup.tranStep, c.value) << Narrow(c.step);
    }
    SimulationSetupForm f = SetupFormOf(SimulationSetup{});
    f.acStop = u"1M";  // on a frequency, M is mega as on the parts
    SimulationSetup setup;
    std::u16string problem;
    ASSERT_TRUE(ReadSetupForm(f, setup, problem));
    EXPECT_DOUBLE_EQ(setup.acStop, 1e6);
}

TEST_F(SimulationFixture, BadSetupValuesAreRefusedWithTheFieldNamedAndNothingChanges) {
    Open(Divider());
    const struct {
        void (*edit)(SimulationSetupForm&);
        const char16_t* says;
    } cases[] = {
        {[](SimulationSetupForm& f) { f.tranStep = u"fast"; }, u"The step time \"fast\""},
        {[](SimulationSetupForm& f) { f.tranStep = u"-1u"; }, u"The step time"},
        {[](SimulationSetupForm& f) { f.tranStep = u"0"; }, u"above zero"},
        {[](SimulationSetupForm& f) { f.tranStop = u"10V"; }, u"The stop time \"10V\""},
        {[](SimulationSetupForm& f) { f.tranStop = u"1k 1%"; }, u"The stop time"},
        {[](SimulationSetupForm& f) { f.tranStop = u""; }, u"The stop time \"\""},
        {[](SimulationSetupForm& f) { f.acPoints = u"2.5"; }, u"Points per decade \"2.5\""},
        {[](SimulationSetupForm& f) { f.acPoints = u"20000"; }, u"from 1 to 10000"},
        {[](SimulationSetupForm& f) { f.acStart = u"1e999"; }, u"The start frequency"},
        {[](SimulationSetupForm& f) { f.acStop = u"5ohm"; }, u"The stop frequency"},
        {[](SimulationSetupForm& f) { f.tranStep = u"2m", f.tranStop = u"1m"; },
         u"The step time must not be longer than the stop time."},
        {[](SimulationSetupForm& f) { f.acStart = u"1Meg", f.acStop = u"1k"; },
         u"The start frequency must be below the stop frequency."},
        {[](SimulationSetupForm& f) { f.tranStep = u"1\n2"; }, u"The step time \"1?2\""},
    };
    for (const auto& c : cases) {
        dialogs.setupProblems.clear();
        dialogs.setupForms = {Form(c.edit)};
        frame->OnCommand(cmd::kSimulationSetup);
        // Each bad form yields exactly one problem text, which names the field and quotes what was
        // typed.
        ASSERT_EQ(dialogs.setupProblems.size(), 1u) << Narrow(c.says);
        EXPECT_NE(dialogs.setupProblems[0].find(c.says), std::u16string::npos)
            << Narrow(dialogs.setupProblems[0]);
        EXPECT_EQ(Steps(), 0u);
        EXPECT_FALSE(FieldGet(s().project, kProjectFieldsId, FieldTag::SimulationSetup));
    }
    // A refused form keeps the dialog open: a good one typed next is kept.
    dialogs.setupForms = {Form(cases[0].edit),
                          Form([](SimulationSetupForm& f) { f.tranStep = u"5u"; })};
    frame->OnCommand(cmd::kSimulationSetup);
    EXPECT_DOUBLE_EQ(GetSimulationSetup(s().project).tranStep, 5e-6);
}

// ---- Manage Component Models ----------------------------------------------------------------

TEST_F(SimulationFixture, ModelsAreListedCheckedKeptClearedAndUndone) {
    auto circuit = Divider();
    circuit.push_back(Component(9, 1, 40, 0, kDiode, u"D1", u""));
    Open(circuit);
    const std::u16string model = u".model FASTD D(Is=2n N=1.9 Rs=0.5)\n";
    // Each edit gives a row, whether to clear, and the text. Rows are sorted by reference, so D1
    // comes before R1.
    dialogs.modelEdits = {{0, false, model}};  // D1, the first by reference
    frame->OnCommand(cmd::kComponentModels);
    // V1, R1, R2 and D1 are listed; GND1 and GND2 are power symbols and have no row.
    ASSERT_EQ(dialogs.modelRows.size(), 4u) << "power symbols have no model";
    EXPECT_EQ(dialogs.modelRows[0].reference, u"D1");
    EXPECT_EQ(dialogs.modelRows[0].symbol, SymbolDisplayName(kDiode));
    // A row shows the name from the model's .model line, and a component without a stored model
    // shows "default".
    EXPECT_EQ(dialogs.modelRows[0].model, u"FASTD");
    EXPECT_EQ(dialogs.modelRows[1].reference, u"R1");
    EXPECT_EQ(dialogs.modelRows[1].model, u"default");
    // The stored field is exactly the typed text, narrowed.
    EXPECT_EQ(FieldGet(s().project, 9, FieldTag::SpiceModel).value_or(""), Narrow(model));
    EXPECT_TRUE(dialogs.modelReasons.empty());
    EXPECT_EQ(Steps(), 1u);

    // The same text again changes nothing; Clear is a step of its own; each one undoes.
    dialogs.modelEdits = {{0, false, model}, {0, true, {}}};
    frame->OnCommand(cmd::kComponentModels);
    EXPECT_EQ(dialogs.modelRows[0].model, u"default");
    EXPECT_FALSE(FieldGet(s().project, 9, FieldTag::SpiceModel));
    EXPECT_EQ(Steps(), 2u);
    frame->OnCommand(cmd::kUndo);
    EXPECT_TRUE(FieldGet(s().project, 9, FieldTag::SpiceModel));
    frame->OnCommand(cmd::kUndo);
    EXPECT_FALSE(FieldGet(s().project, 9, FieldTag::SpiceModel));
}

// ngspice ignores a parameter it does not know: the text is kept (it is a model), and what
// ngspice says of it is told beside it, in Manage Component Models and after a run.
TEST_F(SimulationFixture, WhatNgspiceSaysOfAModelIsTold) {
    auto circuit = Divider();
    circuit.push_back(Component(10, 1, 40, 20, kIc8, u"U1", u""));
    Open(circuit);
    // U1 (the last row by reference) gets a .model first, then a subcircuit with a model inside
    // that ties its pins 1 and 8 to ground.
    dialogs.modelEdits = {{2, false, u".model DX D(IS=1e-14 BETA=2)"},
                          {2, false, u".model DX D(IS=1e-14 N=1.1)"},
                          {2, false,
                           u".subckt S 1 2 3 4 5 6 7 8\nD1 1 8 DY\nR1 1 0 1k\nR8 8 0 1k\n.model DY "
                           u"D(frob=1)\n.ends"}};
    frame->OnCommand(cmd::kComponentModels);
    EXPECT_TRUE(dialogs.modelReasons.empty());
    EXPECT_EQ(dialogs.modelWarnings,
              (std::vector<std::u16string>{
                  u"ngspice: model DX: unrecognized parameter (beta) - ignored",
                  u"ngspice: model dy: unrecognized parameter (frob) - ignored"}));
    EXPECT_TRUE(FieldGet(s().project, 10, FieldTag::SpiceModel));

    // A run tells what ngspice said, by the component that uses the model.
    frame->OnCommand(cmd::kOperatingPoint);
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(window.sim.listings.size(), 1u);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Only the frob warning is told, because the subcircuit is what ends up stored, and it is
    // attributed to U1, the component using it.
    EXPECT_EQ(dialogs.messages[0].text,
              u"The simulation finished.\n\nngspice warned about the components' own models:\n\n"
              u"- U1: model dy: unrecognized parameter (frob) - ignored");
}

TEST_F(SimulationFixture, HostileModelTextsAreRefusedWithTheirReason) {
    Open(Divider());
    const char16_t* hostile[] = {
        u".include /etc/passwd",
        u".control\nshell rm -rf ~\n.endc",
        u".model X D(Is=1n)\n.model Y D(Is=2n)",
        u".model X D(Is=`touch /tmp/x`)",
        u".subckt AMP 1 2 3\nR1 1 2 1k\n",  // no .ends
        u"R1 1 2 1k",
        u".model X D(Is=1n)\n.end",
        u".model X D(Is=1n)\x1b[2J",
    };
    // Each text is refused with a non-empty reason and leaves R1 (object 3, row 0) without a
    // model.
    for (const char16_t* text : hostile) {
        dialogs.modelReasons.clear();
        dialogs.modelEdits = {{0, false, text}};
        frame->OnCommand(cmd::kComponentModels);
        ASSERT_EQ(dialogs.modelReasons.size(), 1u) << Narrow(text);
        EXPECT_FALSE(dialogs.modelReasons[0].empty());
        EXPECT_FALSE(FieldGet(s().project, 3, FieldTag::SpiceModel)) << Narrow(text);
    }
    // No refused text adds a step or marks the project changed.
    EXPECT_EQ(Steps(), 0u);
    EXPECT_FALSE(s().modified);
}

// ---- runs ---------------------------------------------------------------------------------

TEST_F(SimulationFixture, OperatingPointOfADividerIsShownOnThePageAndListedUntilTheNextEdit) {
    Open(Divider());
    frame->OnCommand(cmd::kOperatingPoint);
    // The command returns while the run goes on in the worker, so Running holds and the status
    // says Simulating until the pump delivers the result.
    ASSERT_TRUE(dialogs.messages.empty()) << Narrow(dialogs.messages[0].text);
    EXPECT_TRUE(sim().Running());
    EXPECT_NE(window.status.find(u"Simulating"), std::u16string::npos) << Narrow(window.status);
    ASSERT_TRUE(WaitForRun());
    ASSERT_TRUE(dialogs.messages.empty()) << Narrow(dialogs.messages[0].text);
    EXPECT_EQ(window.sim.runningShown, (std::vector<bool>{true, false}));
    EXPECT_EQ(Steps(), 0u) << "running is no edit";

    ASSERT_EQ(window.sim.listings.size(), 1u);
    const OperatingPointListing& l = window.sim.listings[0];
    // Lines are mapped by name because the order of the listing is not checked.
    std::map<std::u16string, std::u16string> values;
    for (const OperatingPointLine& line : l.lines) {
        values[line.name] = line.value;
    }
    EXPECT_EQ(values[u"MID"], u"5 V");
    EXPECT_EQ(values[u"I(V1)"], u"-5 mA");
    EXPECT_NE(window.status.find(u"Operating point:"), std::u16string::npos);

    // Over the page: MID's voltage beside its wire, the source's current beside it; the net
    // from V1's + carries 10 V. Ground gets no text.
    std::vector<std::u16string> texts = Texts(Page());
    std::sort(texts.begin(), texts.end());
    // The three notes are the 10 V of V1's + net, the 5 V of MID and the source current; the
    // ground nets get none.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"10 V", u"5 V", u"I(V1) = -5 mA"}));
    const std::span<const PageNote> notes = frame->PageNotes(1);
    const auto mid = std::find_if(notes.begin(), notes.end(),
                                  [](const PageNote& n) { return n.text == u"5 V"; });
    ASSERT_NE(mid, notes.end());
    EXPECT_NEAR(mid->y, -8, 1.5) << "beside wire 6, along (4,-8)-(12,-8)";
    EXPECT_GE(mid->x, 4);
    EXPECT_LE(mid->x, 12);

    // Never printed.
    RecordingSurface sheet(3300, 2550);
    // The notes belong to the view only: a page rendered for print at 300 dpi carries no text in
    // the note colour.
    ASSERT_TRUE(RenderPageForPrint(Page(), sheet, 3300, 2550, 300));
    for (const Primitive& p : sheet.primitives()) {
        EXPECT_FALSE(p.kind == PrimitiveKind::Text && p.color == kNoteColor);
    }

    // The next edit takes them away.
    Page().canvas->selection[0] = 7;
    Page().canvas->selectionCount = 1;
    frame->OnCommand(cmd::kDelete);
    EXPECT_TRUE(Texts(Page()).empty());
    EXPECT_TRUE(frame->PageNotes(1).empty());
}

// A page added, renamed or moved changes no circuit: the values stay, though the project is
// changed.
TEST_F(SimulationFixture, PageChangesKeepTheOperatingPoint) {
    Open(Divider());
    frame->OnCommand(cmd::kOperatingPoint);
    ASSERT_TRUE(WaitForRun());
    ASSERT_FALSE(frame->PageNotes(1).empty());
    // A new page, its renaming and a move of it to the front are project changes that leave page
    // 1's notes in place.
    frame->OnCommand(cmd::kNewPage);
    dialogs.typedNames = {u"Power"};
    frame->OnCommand(cmd::kPageProperties);  // the new page is the active one
    ASSERT_TRUE(frame->MovePage(1, 0));
    EXPECT_EQ(std::u16string(s().project.pages[0].name), u"Power");
    EXPECT_TRUE(s().modified);
    EXPECT_FALSE(frame->PageNotes(1).empty());
}

TEST_F(SimulationFixture, RunningAgainClearsTheOldValuesFirst) {
    Open(Divider());
    frame->OnCommand(cmd::kOperatingPoint);
    ASSERT_TRUE(WaitForRun());
    ASSERT_FALSE(frame->PageNotes(1).empty());
    // The old notes are gone as soon as the run starts, before its results arrive.
    frame->OnCommand(cmd::kRunSimulation);  // the saved setup: the operating point
    EXPECT_TRUE(frame->PageNotes(1).empty());
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(window.sim.listings.size(), 2u);
}

TEST_F(SimulationFixture, ALongRunIsCancelledAndASecondRunIsRefusedMeanwhile) {
    Open(Divider(kCapacitor, u"1u", u"OUT"));
    dialogs.setupForms = {Form([](SimulationSetupForm& f) {
        f.analysis = Analysis::Transient;  // the page the dialog opened on
        f.tranStep = u"2u";
        // 10 s in steps of 2 µs is 5 million points, long enough to still be running when it is
        // cancelled.
        f.tranStop = u"10";
    })};
    frame->OnCommand(cmd::kTransient);
    ASSERT_EQ(dialogs.setupShown.back().analysis, Analysis::Transient) << "opened on its page";
    ASSERT_TRUE(sim().Running());
    EXPECT_EQ(GetSimulationSetup(s().project).analysis, Analysis::Transient);

    // A second run is refused with a message while the first one keeps running.
    frame->OnCommand(cmd::kOperatingPoint);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find(u"A simulation is running"), std::u16string::npos);
    EXPECT_TRUE(sim().Running());

    // Let the simulator get going, then cancel.
    window.sim.PumpUntil([] { return false; }, 0.5);
    const auto begun = std::chrono::steady_clock::now();
    sim().Cancel();
    EXPECT_NE(window.status.find(u"Cancelling"), std::u16string::npos);
    ASSERT_TRUE(WaitForRun());
    // Cancelling must end the worker within 10 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    EXPECT_NE(window.status.find(u"Simulation cancelled."), std::u16string::npos)
        << Narrow(window.status);
    // The only message is the earlier refusal; a cancel adds none and shows no waveforms.
    EXPECT_EQ(dialogs.messages.size(), 1u) << "a cancel is no failure";
    EXPECT_TRUE(window.sim.waveforms.empty());
}

// A failed run: the status line has ended the run when the message shows, the message says it
// failed once, and it names the project's component rather than ngspice's node.
TEST_F(SimulationFixture, AFailedRunIsToldOnceInTheProjectsNames) {
    Open(Divider());
    // R2 on a subcircuit whose inner node has no path to ground.
    ASSERT_TRUE(FieldSet(s().project, 7, FieldTag::SpiceModel,
                         ".subckt OPEN 1 2\nC1 1 3 1u\nC2 3 2 1u\n.ends"));
    std::u16string statusAtMessage = u"(no message)";
    // Records the status at the moment the message appears, to show that the run had already ended
    // on the status line.
    dialogs.onMessage = [&](const AskedMessage&) { statusAtMessage = window.status; };
    frame->OnCommand(cmd::kOperatingPoint);
    ASSERT_TRUE(WaitForRun());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::u16string& text = dialogs.messages[0].text;
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(text.starts_with(u"The simulation failed: ngspice: ")) << Narrow(text);
    // The search for a second "failed" starts just past the first one and must find nothing.
    EXPECT_EQ(text.find(u"failed", text.find(u"failed") + 1), std::u16string::npos) << Narrow(text);
    EXPECT_NE(text.find(u"check node R2.3"), std::u16string::npos) << Narrow(text);
    EXPECT_EQ(statusAtMessage.find(u"Simulating"), std::u16string::npos) << Narrow(statusAtMessage);
}

TEST_F(SimulationFixture, ClosingTheProjectCancelsTheRunAndWaitsForIt) {
    Open(Divider(kCapacitor, u"1u", u"OUT"));
    dialogs.setupForms = {Form([](SimulationSetupForm& f) {
        f.analysis = Analysis::Transient;  // the page the dialog opened on
        f.tranStep = u"2u";
        f.tranStop = u"10";
    })};
    frame->OnCommand(cmd::kTransient);
    ASSERT_TRUE(sim().Running());
    // Cleared so closing does not stop to ask whether to save.
    s().modified = false;
    frame->OnCommand(cmd::kCloseProject);
    // Closing returns only after the run has stopped and the status has been told it ended.
    EXPECT_FALSE(sim().Running());
    EXPECT_EQ(window.sim.runningShown.back(), false);
    // What the thread posted on its way out finds nothing to do.
    window.sim.PumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(s().projectOpen);
}

TEST_F(SimulationFixture, WithoutTheSimulatorTheCommandsSayHowToInstallIt) {
    Open(Divider());
    // A path that does not exist stands for ngspice not being installed.
    sim().SetSimulator(dir.File("no-such-ngspice"));
    for (uint32_t id : {cmd::kOperatingPoint, cmd::kRunSimulation}) {
        dialogs.messages.clear();
        frame->OnCommand(id);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].text.find(u"ngspice is not installed"), std::u16string::npos)
            << Narrow(dialogs.messages[0].text);
        EXPECT_NE(dialogs.messages[0].text.find(u"apt install ngspice"), std::u16string::npos);
        EXPECT_FALSE(sim().Running());
    }
}

TEST_F(SimulationFixture, DesignProblemsStopTheRunAndAreListed) {
    auto circuit = Divider();
    // Erasing index 1 removes GND1 and pop_back removes GND2, which leaves the circuit without
    // ground.
    circuit.erase(circuit.begin() + 1);  // GND1
    circuit.pop_back();                  // GND2
    Open(circuit);
    frame->OnCommand(cmd::kOperatingPoint);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.messages[0].text.starts_with(u"The simulation cannot start:\n\n- "))
        << Narrow(dialogs.messages[0].text);
    EXPECT_FALSE(sim().Running());
    // The design check fails before a run starts, so the running state is never shown.
    EXPECT_TRUE(window.sim.runningShown.empty());
}

TEST_F(SimulationFixture, ClickingAWireWithTheWaveformsOpenAddsItsNetAndStillSelects) {
    Open(Divider(kCapacitor, u"1u", u"OUT"));
    frame->OnCommand(cmd::kViewWaveforms);
    ASSERT_EQ(dialogs.messages.size(), 1u) << "no waveforms yet";
    EXPECT_NE(dialogs.messages[0].text.find(u"no waveforms"), std::u16string::npos);

    dialogs.setupForms = {Form([](SimulationSetupForm& f) {
        f.analysis = Analysis::Transient;
        // 2 ms in steps of 10 µs is 200 points, a short run.
        f.tranStep = u"10u";
        f.tranStop = u"2m";
    })};
    frame->OnCommand(cmd::kTransient);
    ASSERT_TRUE(WaitForRun());
    // Still only the earlier no-waveforms message: the run succeeded silently and opened the
    // waveform window.
    ASSERT_EQ(dialogs.messages.size(), 1u) << Narrow(dialogs.messages.back().text);
    ASSERT_EQ(window.sim.waveforms.size(), 1u) << "the window opens with the results";
    EXPECT_EQ(window.sim.waveforms[0].analysis, Analysis::Transient);
    EXPECT_TRUE(window.sim.traces.empty());

    CanvasView& v = *Page().canvas;
    // Converts page coordinates to pixels with the view's transform and sends a full left click,
    // as the mouse would.
    const auto click = [&](int32_t gx, int32_t gy) {
        const PixelPoint p = PageToPixel(v.Transform(), gx, gy);
        CanvasHandleMessage(Page(), {CanvasEventKind::LeftDown, p.x, p.y});
        CanvasHandleMessage(Page(), {CanvasEventKind::LeftUp, p.x, p.y});
    };
    click(10, -8);  // on wire 6, of the net OUT
    EXPECT_EQ(window.sim.traces, (std::vector<std::string>{"V(OUT)"}));
    ASSERT_EQ(v.selectionCount, 1u);
    EXPECT_EQ(v.selection[0], 6u);
    click(0, -8);  // R1: no wire, no trace
    EXPECT_EQ(window.sim.traces.size(), 1u);
    EXPECT_EQ(v.selection[0], 3u);

    window.sim.open = false;  // the window was closed: clicks only select
    click(-4, -4);
    EXPECT_EQ(window.sim.traces.size(), 1u);
    EXPECT_EQ(v.selection[0], 4u);

    // View Waveforms brings the last results back.
    frame->OnCommand(cmd::kViewWaveforms);
    EXPECT_EQ(window.sim.waveforms.size(), 2u);
    click(-4, -4);  // the net from V1's +
    ASSERT_EQ(window.sim.traces.size(), 2u);
    EXPECT_TRUE(window.sim.traces[1].starts_with("V(")) << window.sim.traces[1];

    // After an edit a click reads the nets as they are now, not those of the last click: the
    // label renamed, the wire's net is SIG, which the results do not hold.
    const std::shared_ptr<const CircuitSnapshot> before = frame->CurrentCircuit();
    // objects[4] is the label, id 5; giving it the value SIG renames the net of wires 4 and 6.
    SchematicObject renamed = s().project.objects[4];
    ASSERT_EQ(renamed.id, 5u);
    SetText(renamed.value, kValueUnits, u"SIG");
    // The edit is committed to the page's history and the frame is told, so its circuit snapshot
    // is rebuilt.
    ASSERT_TRUE(CommitReplace(s().project, v.history, &renamed, 1));
    frame->ProjectChanged();
    click(10, -8);
    EXPECT_EQ(window.sim.traces.size(), 2u);
    EXPECT_NE(window.status.find(u"The results hold no trace V(SIG)"), std::u16string::npos)
        << Narrow(window.status);
    // The snapshot is a new object, and wire 6's net now carries the new name.
    EXPECT_NE(frame->CurrentCircuit(), before);
    EXPECT_EQ(frame->CurrentCircuit()->NetOf(6)->name, "SIG");
}

// ---- formatting and settings -------------------------------------------------------------------

// The values go beside their wires and sources without covering what the page shows: the
// divider's MID wire has its label above its middle and a wire leaving it downwards there, so
// the text moves along the wire; nothing is covered and no two texts meet.
// The example circuit's source sits at the drawing's left edge, its texts on its right, a
// resistor's drawing above them and wires below: its current still finds a free spot within the
// drawing rather than outside it, where a view of the drawing would cut it off.
TEST(OperatingPointNotes, ASourceCurrentStaysWithinTheDrawing) {
    auto project = NewProject(1);
    for (const SchematicObject& o :
         {Component(1, 1, 6, 12, kVoltageSource, u"V1", u"9V", 1),
          Component(2, 1, 16, 8, kResistor, u"R1", u"470"),
          Component(3, 1, 26, 12, kLed, u"D1", u"red", 1),
          Component(4, 1, 16, 24, kGnd, u"GND1", u""), Wire(5, 1, 6, 8, 12, 8),
          Wire(6, 1, 20, 8, 26, 8), Wire(7, 1, 6, 16, 6, 18), Wire(8, 1, 6, 18, 26, 18),
          Wire(9, 1, 26, 18, 26, 16), Wire(10, 1, 16, 18, 16, 20), Label(11, 1, 23, 8, u"LED_A")}) {
        Append(*project, o);
    }
    SimulationResults results;
    results.analysis = Analysis::OperatingPoint;
    results.traces = {{"V(LED_A)", false, "LED_A", {1.879}, {}},
                      {"V(N-R1-1)", false, "N-R1-1", {9.0}, {}},
                      {"I(V1)", true, "V1", {-0.01515}, {}}};
    const std::vector<PageNote> page = OperatingPointNotes(*project, results).at(1);
    ASSERT_EQ(page.size(), 3u);
    // The bounding box of every object on the page is the drawing that the notes must stay within.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (uint32_t i = 0; i < project->objectCount; ++i) {
        const Bounds b = ObjectBounds(project->objects[i]);
        left = std::min(left, double(b.minX));
        top = std::min(top, double(b.minY));
        right = std::max(right, double(b.maxX));
        bottom = std::max(bottom, double(b.maxY));
    }
    for (const PageNote& n : page) {
        // The note's width is estimated as its character count times kNoteCharWidth, the same
        // estimate used below.
        const double width = double(n.text.size()) * kNoteCharWidth;
        EXPECT_TRUE(n.x >= left && n.y >= top && n.x + width <= right &&
                    n.y + kNoteHeight <= bottom)
            << Narrow(n.text) << " at (" << n.x << ", " << n.y << ")";
        for (uint32_t i = 0; i < project->objectCount; ++i) {
            const Bounds b = ObjectBounds(project->objects[i]);
            // A closed overlap test, so a note that only touches an object's bounds still counts
            // as covering it.
            EXPECT_FALSE(n.x <= b.maxX && b.minX <= n.x + width && n.y <= b.maxY &&
                         b.minY <= n.y + kNoteHeight)
                << Narrow(n.text) << " covers object " << project->objects[i].id;
        }
    }
}

TEST(OperatingPointNotes, BesideTheirWiresCoveringNothing) {
    auto project = NewProject(1);
    for (const SchematicObject& o : Divider()) {
        Append(*project, o);
    }
    // Wire 9 leaves the MID wire's middle at (8, -8) downwards to R3, which blocks the spot below
    // the label.
    Append(*project, Wire(9, 1, 8, -8, 8, -4));
    Append(*project, Component(10, 1, 8, 0, kResistor, u"R3", u"1k"));
    SimulationResults results;
    results.analysis = Analysis::OperatingPoint;
    results.traces = {{"V(MID)", false, "MID", {5.0}, {}},
                      {"V(N-R1-1)", false, "N-R1-1", {10.0}, {}},
                      {"I(V1)", true, "V1", {-0.005}, {}}};
    const auto notes = OperatingPointNotes(*project, results);
    ASSERT_EQ(notes.size(), 1u);
    const std::vector<PageNote>& page = notes.at(1);
    ASSERT_EQ(page.size(), 3u);
    const auto box = [](const PageNote& n) {
        return std::array<double, 4>{n.x, n.y, n.x + double(n.text.size()) * kNoteCharWidth,
                                     n.y + kNoteHeight};
    };
    // Closed intervals again: boxes that share an edge count as meeting.
    const auto meets = [](const std::array<double, 4>& a, const std::array<double, 4>& b) {
        return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
    };
    for (const PageNote& n : page) {
        for (uint32_t i = 0; i < project->objectCount; ++i) {
            const Bounds b = ObjectBounds(project->objects[i]);
            EXPECT_FALSE(
                meets(box(n), {double(b.minX), double(b.minY), double(b.maxX), double(b.maxY)}))
                << Narrow(n.text) << " covers object " << project->objects[i].id;
        }
        for (const PageNote& other : page) {
            EXPECT_TRUE(&n == &other || !meets(box(n), box(other))) << Narrow(n.text);
        }
    }
    EXPECT_EQ(page[0].text, u"5 V");
    EXPECT_NEAR(page[0].y, -8, 1.5) << "beside wire 6";
    EXPECT_GE(page[0].x, 4);
    // "5 V" is three characters, so its right end must not pass x = 12, the end of wire 6.
    EXPECT_LE(page[0].x + 3 * kNoteCharWidth, 12);
}

TEST(SimulationText, EngineeringNotationWithUnits) {
    const struct {
        double value;
        const char16_t* unit;
        const char16_t* text;
    } cases[] = {{5, u"V", u"5 V"},
                 {-0.005, u"A", u"-5 mA"},
                 {4.7e-7, u"A", u"470 nA"},
                 {3.3333333, u"V", u"3.333 V"},
                 {999.96, u"V", u"1 kV"},
                 {1.5e6, u"V", u"1.5 MV"},
                 {2.2e-6, u"A", u"2.2 \u00B5A"},
                 {0, u"V", u"0 V"},
                 {-0.0, u"V", u"0 V"},
                 {1e-13, u"A", u"100 fA"},
                 {std::nan(""), u"V", u"not a number"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EngineeringText(c.value, c.unit), c.text) << c.value;
    }
}

TEST(SimulationText, TimeLimitSetting) {
    const struct {
        const char* text;
        bool present;
        double seconds;
    } cases[] = {{"", false, 60},   {"30", true, 30},      {" 120 ", true, 120}, {"0", true, 1},
                 {"-5", true, 1},   {"99999", true, 3600}, {"ten", true, 60},    {"10s", true, 60},
                 {"nan", true, 60}, {"2.5", true, 2.5},    {"", true, 60}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TimeLimitFromSetting(c.text, c.present), c.seconds) << c.text;
    }
}

}  // namespace
}  // namespace kes
