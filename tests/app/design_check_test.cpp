// The Design Check list driven through the frame without a display: the listing, the jump to a
// finding's page and spot, and the markers on the pages (drawn on screen, never printed).
#include "app/design_check.h"

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/fake_frame_window.h"
#include "app/frame.h"
#include "canvas/canvas_paint.h"
#include "canvas/canvas_print.h"
#include "document/atomic_save.h"
#include "support/scripted_dialogs.h"
#include "surface/recording_surface.h"

namespace kes {
namespace {

using namespace kes::test;

class FakeDesignCheckWindow : public DesignCheckWindow {
  public:
    void ShowListing(const DesignCheckListing& listing) override { shown.push_back(listing); }
    std::vector<DesignCheckListing> shown;
};

class WindowWithList : public FakeFrameWindow {
  public:
    DesignCheckWindow* DesignCheckList() override { return &list; }
    FakeDesignCheckWindow list;
};

struct DesignCheckFixture : ::testing::Test {
    WindowWithList window;
    ScriptedDialogs dialogs;
    std::unique_ptr<Frame> frame = std::make_unique<Frame>(window, dialogs);
    TempDir dir;
    void TearDown() override {
        // Page windows go before the frame, as in the program.
        while (!window.windows.empty()) {
            window.DestroyPageWindow(window.windows.back().get());
        }
    }

    // Opens a project of `pages` pages with `objects` as File > Open would: every page's window.
    void Open(std::vector<SchematicObject> objects, uint32_t pages) {
        auto p = NewProject(pages);
        for (const SchematicObject& o : objects) {
            Append(*p, o);
        }
        const std::string path = dir.File("p.kschm");
        char16_t m[512];
        ASSERT_TRUE(SaveProjectAtomically(Wide(path).c_str(), *p, m, 512));
        frame->OpenProjectFile(Wide(path), false);
        ASSERT_EQ(window.windows.size(), pages);
    }
    FakePageWindow* WindowOfPage(uint32_t pageId) {
        for (auto& w : window.windows) {
            if (w->pageId == pageId) {
                return w.get();
            }
        }
        return nullptr;
    }
    std::vector<Primitive> Paint(FakePageWindow& w) {
        RecordingSurface dc(w.width, w.height);
        CanvasPaint(*w.canvas, dc);
        return dc.primitives();
    }
};

// Page 1 is clean; page 2 has R2 joined to nothing and a stray junction; a page 3 of nothing.
std::vector<SchematicObject> TwoFaultsOnPageTwo() {
    return {Component(1, 1, 0, 0, kVoltageSource, u"V1", u"5"),
            Component(2, 1, 0, 8, kResistor, u"R1", u"1k"),
            Wire(3, 1, -4, 0, -4, 8),
            Wire(4, 1, 4, 0, 4, 8),
            Component(5, 1, 4, 12, kGnd, u"GND1"),
            Component(6, 2, 100, 40, kResistor, u"R2", u""),
            Junction(7, 2, 60, 20)};
}

size_t MarkersIn(const std::vector<Primitive>& primitives, Color color) {
    size_t n = 0;
    for (const Primitive& p : primitives) {
        n += p.kind == PrimitiveKind::Ellipse && p.pen.color == color;
    }
    return n;
}

TEST_F(DesignCheckFixture, TheListGroupsFindingsBySeverityWithCounts) {
    Open(TwoFaultsOnPageTwo(), 3);
    frame->OnCommand(cmd::kRunDesignCheck);
    ASSERT_EQ(window.list.shown.size(), 1u);
    const DesignCheckListing& l = window.list.shown.back();
    EXPECT_EQ(l.summary, u"2 errors, 1 warning, 1 note on 3 pages.");
    ASSERT_EQ(l.groups.size(), 3u);
    EXPECT_EQ(l.groups[0].title, u"Errors (2)");
    EXPECT_EQ(l.groups[1].title, u"Warnings (1)");
    EXPECT_EQ(l.groups[2].title, u"Notes (1)");
    const DesignCheckLine& first = l.groups[0].lines[0];
    EXPECT_EQ(first.code, u"unconnected-pin");
    EXPECT_EQ(first.message, u"R2 pin 1 is not connected");
    EXPECT_EQ(first.page, u"Schematic Page 2");
    EXPECT_EQ(first.position, u"(96, 40)");
    EXPECT_EQ(l.groups[1].lines[0].code, u"junction-without-wires");
    EXPECT_EQ(l.groups[2].lines[0].message, u"R2 has no value");
    EXPECT_TRUE(dialogs.messages.empty());

    // The list refreshes when the check runs again: the fixed page says so.
    frame->state().project.objectCount = 5;  // page 2's objects, the last two, are gone
    frame->OnCommand(cmd::kRunDesignCheck);
    ASSERT_EQ(window.list.shown.size(), 2u);
    EXPECT_EQ(window.list.shown.back().summary, u"No problems found on 3 pages.");
    EXPECT_TRUE(window.list.shown.back().groups.empty());
}

TEST_F(DesignCheckFixture, DoubleClickOpensThePageCentresTheSpotAndSelects) {
    Open(TwoFaultsOnPageTwo(), 3);
    // Page 2's window is closed: the finding opens it again.
    window.DestroyPageWindow(WindowOfPage(2));
    window.ActivatePageWindow(WindowOfPage(1));
    frame->OnCommand(cmd::kRunDesignCheck);
    const DesignCheckLine& line = window.list.shown.back().groups[0].lines[1];  // R2 pin 2
    frame->ShowDesignCheckFinding(line.finding);

    FakePageWindow* page2 = WindowOfPage(2);
    ASSERT_NE(page2, nullptr);
    EXPECT_EQ(window.active, page2);
    EXPECT_GE(page2->focusRequests, 1);
    const CanvasView& v = *page2->canvas;
    ASSERT_EQ(v.selectionCount, 1u);
    EXPECT_EQ(v.selection[0], 6u);
    // The finding's spot (104, 40) is in the middle of the 800 x 600 window.
    const PixelPoint centre = PageToPixel(v.Transform(), 104, 40);
    EXPECT_EQ(centre.x, 400);
    EXPECT_EQ(centre.y, 300);

    // Another finding on the same page: that window comes to the front, no second one opens.
    window.ActivatePageWindow(WindowOfPage(1));
    frame->ShowDesignCheckFinding(window.list.shown.back().groups[1].lines[0].finding);
    EXPECT_EQ(window.active, page2);
    EXPECT_EQ(window.windows.size(), 3u);
    EXPECT_EQ(page2->canvas->selection[0], 7u);

    frame->ShowDesignCheckFinding(999);  // no such line: nothing happens
    EXPECT_EQ(window.active, page2);
}

TEST_F(DesignCheckFixture, MarkersAreDrawnOnTheirPagesUntilTheListClosesAndNeverPrinted) {
    Open(TwoFaultsOnPageTwo(), 3);
    FakePageWindow& page1 = *WindowOfPage(1);
    FakePageWindow& page2 = *WindowOfPage(2);
    EXPECT_EQ(MarkersIn(Paint(page2), kMarkerErrorColor), 0u);

    const int before = page2.invalidations;
    frame->OnCommand(cmd::kRunDesignCheck);
    EXPECT_GT(page2.invalidations, before);
    const auto painted = Paint(page2);
    EXPECT_EQ(MarkersIn(painted, kMarkerErrorColor), 2u);
    EXPECT_EQ(MarkersIn(painted, kMarkerWarningColor), 1u);
    EXPECT_EQ(MarkersIn(painted, kMarkerInfoColor), 1u);
    EXPECT_EQ(
        MarkersIn(Paint(page1), kMarkerErrorColor) + MarkersIn(Paint(page1), kMarkerWarningColor),
        0u)
        << "page 1 is clean";
    // The error marker at R2 pin 1 (96, 40) is a ring around that point's pixel.
    const PixelPoint at = PageToPixel(page2.canvas->Transform(), 96, 40);
    bool ringAtPin = false;
    for (const Primitive& p : painted) {
        ringAtPin = ringAtPin ||
                    (p.kind == PrimitiveKind::Ellipse && p.pen.color == kMarkerErrorColor &&
                     p.x1 == at.x - 8 && p.y1 == at.y - 8 && p.x2 == at.x + 9 && p.y2 == at.y + 9);
    }
    EXPECT_TRUE(ringAtPin);

    // Printing and export draw the page without them.
    RecordingSurface sheet(3300, 2550);
    ASSERT_TRUE(RenderPageForPrint(page2, sheet, 3300, 2550, 300));
    for (const Primitive& p : sheet.primitives()) {
        for (const Color c : {kMarkerErrorColor, kMarkerWarningColor, kMarkerInfoColor}) {
            EXPECT_FALSE(p.pen.color == c || p.color == c) << "a marker reached the sheet";
        }
    }
    RecordingSurface exported(3300, 2550);
    ASSERT_TRUE(RenderProjectPageForPrint(frame->state().project, 2, exported, 3300, 2550, 300));
    EXPECT_EQ(exported.primitives().size(), sheet.primitives().size());

    // Closing the list takes the markers away.
    const int shown = page2.invalidations;
    frame->DesignCheckClosed();
    EXPECT_GT(page2.invalidations, shown);
    EXPECT_EQ(MarkersIn(Paint(page2), kMarkerErrorColor), 0u);
    EXPECT_TRUE(frame->PageMarkers(2).empty());
}

TEST_F(DesignCheckFixture, ClosingTheProjectEmptiesTheListAndNoProjectIsSaid) {
    Open(TwoFaultsOnPageTwo(), 3);
    frame->OnCommand(cmd::kRunDesignCheck);
    frame->OnCommand(cmd::kCloseProject);
    ASSERT_EQ(window.list.shown.size(), 2u);
    EXPECT_TRUE(window.list.shown.back().groups.empty());
    EXPECT_TRUE(frame->PageMarkers(2).empty());
    frame->ShowDesignCheckFinding(0);  // a line of the old list
    EXPECT_TRUE(window.windows.empty());

    frame->OnCommand(cmd::kRunDesignCheck);
    EXPECT_EQ(window.list.shown.size(), 2u);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.back().caption, u"Design Check");
}

}  // namespace
}  // namespace kes
