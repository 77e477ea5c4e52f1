/*
 * Checks the parts palette through the frame, using a fake main window and scripted dialogs. It
 * covers which item arms which tool or placement template on the active page, and how the
 * palette's selection, hint, check mark and visibility follow the frame's commands. It also covers
 * the pure helpers for item labels, templates, icon drawing, placement timing and position. Before
 * each test the fixture starts a frame and runs one page-windows refresh; after each test it
 * destroys the page windows from last to first. Item indices run from 0 to 34, and negatives or 35
 * and above are refused.
 */
#include "app/palette.h"

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/fake_frame_window.h"
#include "app/frame.h"
#include "support/scripted_dialogs.h"
#include "surface/recording_surface.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

struct PaletteFixture : ::testing::Test {
    FakeFrameWindow window;
    ScriptedDialogs dialogs;
    // Members are built in declaration order, so the frame is declared after the window and
    // dialogs it takes by reference, and it is destroyed before them.
    std::unique_ptr<Frame> frame = std::make_unique<Frame>(window, dialogs);
    void SetUp() override {
        frame->Start();
        frame->OnPageWindowsChanged();  // the refresh that showing the palette queues
    }
    void TearDown() override {
        // Takes the last window each time until none is left, so DestroyPageWindow must remove it
        // from the list or the loop would not end.
        while (!window.windows.empty())
            window.DestroyPageWindow(window.windows.back().get());
    }
    // Dereferences the active page window, so it may be called only while a page is open; tests
    // that close every page must not use it afterwards.
    CanvasView& view() { return *window.active->canvas; }
};

TEST_F(PaletteFixture, AfterStartUpVisibleEnabledNothingSelected) {
    EXPECT_TRUE(window.paletteVisible);
    EXPECT_TRUE(window.paletteEnabled);
    EXPECT_EQ(window.paletteHint, kPaletteHintEnabled);
    EXPECT_EQ(window.paletteSelection, -1);
    EXPECT_TRUE(window.checked[cmd::kPartsPalette]);
}

// Every kind of item: the tools arm the page's tool, the label and the symbols a placement with
// the right template; the palette then selects what the page has.
TEST_F(PaletteFixture, PicksArmThePage) {
    struct Case {
        int index;
        uint32_t tool;
        const char16_t* value;  // of the armed template; nullptr for a tool
        uint32_t symbol;
        const char16_t* status;
    };
    // Indices 0 to 2 are plain tools, 3 is the label with the value NET, and 4, 12 and 34 are
    // symbols; 34 is the last item. For the later symbols only a prefix of the status is given,
    // because the check below is a substring search.
    const Case cases[] = {
        {0, cmd::kWireTool, nullptr, 0, u"Wire |"},
        {1, cmd::kBusTool, nullptr, 0, u"Bus |"},
        {2, cmd::kJunctionTool, nullptr, 0, u"Junction |"},
        {3, cmd::kPlaceLabel, u"NET", 0, u"Place label (Esc ends) |"},
        {4, cmd::kPlaceComponent, u"", kResistor, u"Place component (R rotates, Esc ends) |"},
        {12, cmd::kPlaceComponent, u"VCC", kVcc, u"Place component"},
        {34, cmd::kPlaceComponent, u"", kEarthGround, u"Place component"},
    };
    for (const Case& c : cases) {
        // Each pick starts from the Select tool, so a stale selection from the previous case
        // cannot make the selection check pass by accident.
        frame->OnCommand(cmd::kSelectTool);
        EXPECT_EQ(window.paletteSelection, -1) << "Select clears the palette's selection";
        EXPECT_TRUE(frame->ActivatePaletteItem(c.index)) << "the page took it: " << c.index;
        EXPECT_EQ(view().tool, c.tool) << c.index;
        EXPECT_EQ(window.paletteSelection, c.index);
        EXPECT_TRUE(window.checked[c.tool]) << c.index;
        EXPECT_NE(window.status.find(c.status), std::u16string::npos) << c.index;
        if (c.value != nullptr) {
            // The pending template only means something while placing, so the value check stops
            // here rather than reading a stale template.
            ASSERT_TRUE(view().placing);
            EXPECT_EQ(std::u16string(view().pending.value), c.value) << c.index;
            // The label case carries symbol 0, which is not checked because only components carry
            // a symbol.
            if (c.tool == cmd::kPlaceComponent) {
                EXPECT_EQ(view().pending.symbol, c.symbol);
            }
        }
    }
    // The page's own keys move the palette's selection too.
    frame->OnCommand(cmd::kWireTool);
    EXPECT_EQ(window.paletteSelection, 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PaletteFixture, NothingHappensOutOfRangeOrWithoutAPage) {
    // -1 is below the range, 35 is one past the last item and 1000 is far out.
    for (int index : {-1, 35, 1000}) {
        EXPECT_FALSE(frame->ActivatePaletteItem(index));
        EXPECT_FALSE(frame->HandlePalettePick(index));
    }
    EXPECT_EQ(view().tool, cmd::kSelectTool);
    // With every page closed, the palette turns disabled and shows the disabled hint instead of
    // the enabled one.
    frame->OnCommand(cmd::kCloseAll);
    EXPECT_FALSE(window.paletteEnabled);
    EXPECT_EQ(window.paletteHint, kPaletteHintDisabled);
    EXPECT_FALSE(frame->ActivatePaletteItem(4));
    EXPECT_FALSE(frame->HandlePalettePick(4));
    frame->FocusActivePage();  // no page: nothing to give the keys to
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PaletteFixture, RefusedTemplateSaysSo) {
    // A page window without a canvas refuses every template.
    CanvasDetach(*window.active);
    // Unlike an out-of-range index, which fails silently, a refused template is reported by
    // exactly one error message with the application's caption.
    EXPECT_FALSE(frame->HandlePalettePick(4));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, kPalettePickRefusal);
    EXPECT_EQ(dialogs.messages[0].caption, u"Kestrine");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
}

TEST_F(PaletteFixture, MenuCommandsShowAndHide) {
    frame->OnCommand(cmd::kPartsPalette);
    EXPECT_FALSE(window.paletteVisible);
    EXPECT_FALSE(window.checked[cmd::kPartsPalette]);
    frame->OnCommand(cmd::kPartsPalette);
    EXPECT_TRUE(window.paletteVisible);
    window.paletteVisible = false;  // the close box
    // While the palette is hidden, the Symbol Palette command shows it; unlike the Parts Palette
    // command, a second use does not hide it.
    frame->OnCommand(cmd::kSymbolPalette);
    EXPECT_TRUE(window.paletteVisible);
    frame->OnCommand(cmd::kSymbolPalette);
    EXPECT_TRUE(window.paletteVisible) << "the Symbol Palette only shows";
}

TEST(PaletteItems, LabelsAndTemplates) {
    EXPECT_EQ(PaletteItemLabel(0), u"Wire");
    EXPECT_EQ(PaletteItemLabel(3), u"Label");
    EXPECT_EQ(PaletteItemLabel(4), u"Resistor");
    EXPECT_EQ(PaletteItemLabel(34), u"Earth ground");
    SchematicObject t;
    // Item 2 is the junction tool, which has no template, and 35 is out of range; both return
    // false.
    EXPECT_FALSE(PaletteTemplate(2, t));
    EXPECT_FALSE(PaletteTemplate(35, t));
    ASSERT_TRUE(PaletteTemplate(13, t));
    EXPECT_EQ(t.symbol, uint32_t(kVdd));
    EXPECT_EQ(std::u16string(t.reference), u"");
}

TEST(PaletteIcons, SizesAndPensFollowTheResolution) {
    // 72 × 144 / 96 = 10368 / 96 = 108 exactly. Below, 5 × 120 / 96 = 6.25 rounds down to 6, and
    // ±1.5 rounds away from zero to ±2.
    EXPECT_EQ(MulDiv(72, 144, 96), 108);
    EXPECT_EQ(MulDiv(3, 1, 2), 2) << "halves round away from zero";
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(5, 120, 96), 6);
    struct Case {
        int dpi, width, height, wirePen, busPen;
    };
    // Each 96 dpi value is scaled by 144/96: 72×48 becomes 108×72, and the wire and bus pens of 2
    // and 4 become 3 and 6.
    for (const Case c : {Case{96, 72, 48, 2, 4}, Case{144, 108, 72, 3, 6}}) {
        const IconSize size = PaletteIconSize(c.dpi);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        for (int item : {0, 1}) {
            RecordingSurface dc(size.width, size.height);
            DrawPaletteIcon(dc, item, c.dpi);
            const auto& p = dc.primitives();
            // A white fill first, then the step's strokes as primitives 1 to 3; only the first and
            // last strokes' ends are checked.
            ASSERT_EQ(p.size(), 4u);
            EXPECT_EQ(p[0].kind, PrimitiveKind::FillRect);
            EXPECT_EQ(p[0].color, (Color{255, 255, 255}));
            EXPECT_EQ(p[1].pen.width, item == 0 ? c.wirePen : c.busPen);
            EXPECT_EQ(p[1].pen.color, (Color{20, 85, 75}));
            // A step rising to the right.
            EXPECT_EQ(p[1].x1, c.width / 6);
            EXPECT_EQ(p[1].y1, 3 * c.height / 4);
            EXPECT_EQ(p[3].x2, 5 * c.width / 6);
            EXPECT_EQ(p[3].y2, c.height / 4);
        }
    }
    // The junction's dot is 9 pixels at any resolution; a symbol is drawn around the centre.
    RecordingSurface junction(108, 72);
    DrawPaletteIcon(junction, 2, 144);
    // The dot is the last primitive drawn; its 9-pixel width at 144 dpi is the same as at 96, so
    // it does not scale.
    const Primitive dot = junction.primitives().back();
    EXPECT_EQ(dot.kind, PrimitiveKind::Ellipse);
    EXPECT_EQ(dot.x2 - dot.x1, 9);
    EXPECT_EQ(dot.brush.color, (Color{0, 0, 0}));
    RecordingSurface resistor(72, 48);
    DrawPaletteIcon(resistor, 4, 96);
    int lines = 0;
    // Every line of the resistor's drawing stays within the 72-pixel icon, even though the symbol
    // is centred and scaled to fit.
    for (const Primitive& p : resistor.primitives()) {
        if (p.kind == PrimitiveKind::Line) {
            ++lines;
            EXPECT_GE(std::min(p.x1, p.x2), 0);
            EXPECT_LE(std::max(p.x1, p.x2), 72);
        }
    }
    EXPECT_GT(lines, 5);
}

TEST_F(PaletteFixture, FocusActivePageGivesThePageTheKeys) {
    auto* page = static_cast<FakePageWindow*>(window.active);
    const int before = page->focusRequests;
    frame->FocusActivePage();
    EXPECT_EQ(page->focusRequests, before + 1);
}

// The palette is placed when the main window is first on screen, not before: a show asked for
// earlier waits for that moment, and a hide asked for meanwhile cancels it.
TEST(PalettePlacement, WaitsForTheMainWindowOnScreen) {
    PalettePlacement start;
    EXPECT_FALSE(start.Visible(false));
    // A show asked for before the owner is on screen is only remembered, and Request reports that
    // nothing was shown.
    EXPECT_FALSE(start.Request(true)) << "nothing to show yet";
    EXPECT_TRUE(start.Visible(false)) << "counts as shown for the menu's check mark";
    // The first time the owner is on screen, the palette is both placed and shown.
    const PalettePlacement::Step first = start.OwnerOnScreen();
    EXPECT_TRUE(first.place);
    EXPECT_TRUE(first.show);
    // Later exposures neither place nor show, so a palette the user has moved keeps its spot.
    const PalettePlacement::Step again = start.OwnerOnScreen();  // exposed again, moved by the user
    EXPECT_FALSE(again.place);
    EXPECT_FALSE(again.show);
    EXPECT_TRUE(start.Request(false)) << "from now on the window follows at once";
    EXPECT_FALSE(start.Visible(false));
    EXPECT_TRUE(start.Visible(true));

    // Show and then hide before the owner appears: the remembered show is cancelled, but the first
    // exposure still places the window.
    PalettePlacement hidden;
    hidden.Request(true);
    hidden.Request(false);
    EXPECT_FALSE(hidden.Visible(false));
    const PalettePlacement::Step step = hidden.OwnerOnScreen();
    EXPECT_TRUE(step.place) << "placed all the same, for a later show";
    EXPECT_FALSE(step.show);
}

TEST(PalettePosition, BesideTheOwnerInsideTheWorkArea) {
    const WindowRect work{0, 0, 1920, 1040};
    // The owner is 1280 wide and the result is x 856, y 80. In the next case the clamp gives x =
    // 1920 − 400 = 1520 and y = 1040 − 560 = 480, which keeps the 400×560 palette inside the work
    // area.
    EXPECT_EQ(PalettePosition({0, 0, 1280, 800}, 400, 560, work), (WindowRect{856, 80, 400, 560}));
    // An owner at the right edge: pulled back into the work area.
    EXPECT_EQ(PalettePosition({1700, 600, 1280, 800}, 400, 560, work),
              (WindowRect{1520, 480, 400, 560}));
    // A small screen: top-left corner of the work area.
    EXPECT_EQ(PalettePosition({0, 0, 1280, 800}, 400, 560, {10, 20, 300, 300}),
              (WindowRect{10, 20, 400, 560}));
}

}  // namespace
}  // namespace kes
