#include "canvas/paste_gesture.h"

#include <gtest/gtest.h>

#include "canvas/canvas_commands.h"
#include "canvas/canvas_fixture.h"
#include "canvas/canvas_paint.h"
#include "document/clipboard.h"
#include "surface/recording_surface.h"

namespace kes {
namespace {

using namespace kes::test;

std::u16string Ref(const SchematicObject& o) {
    return o.reference;
}

// Components pasted into a project holding R1, R3, C1 and Q1 on page 2: a free reference stays,
// a clashing one takes the first number free in the project and in the group, values stay.
TEST(PasteReferences, KeepFreeOnesAndNumberClashes) {
    auto project = NewProject(2);
    Append(*project, Component(1, 2, 0, 0, kResistor, u"R1"));
    Append(*project, Component(2, 2, 8, 0, kResistor, u"R3"));
    Append(*project, Component(3, 2, 16, 0, kCapacitor, u"C1"));
    Append(*project, Component(4, 2, 24, 0, kBjtNpn, u"Q1"));
    SchematicObject vcc = Component(14, 1, 0, 8, kVcc, u"PWR1", u"VCC");
    const struct {
        std::vector<SchematicObject> group;
        std::vector<std::u16string> references;
    } cases[] = {
        {{Component(10, 1, 0, 0, kResistor, u"R7")}, {u"R7"}},  // no clash
        {{Component(10, 1, 0, 0, kResistor, u"r1")}, {u"R2"}},  // clash, ASCII case ignored
        // R2 of the group stays, so the clashing R1 and R3 take R4 and R5.
        {{Component(10, 1, 0, 0, kResistor, u"R1"), Component(11, 1, 4, 0, kResistor, u"R3"),
          Component(12, 1, 8, 0, kResistor, u"R2")},
         {u"R4", u"R5", u"R2"}},
        // Shared prefixes: a polarized capacitor clashing numbers in the C series, an SCR in Q.
        {{Component(10, 1, 0, 0, kPolarizedCapacitor, u"C1"), Component(11, 1, 4, 0, kScr, u"Q1")},
         {u"C2", u"Q2"}},
        {{vcc, Label(15, 1, 0, 0, u"R1"), Wire(16, 1, 0, 0, 4, 0)}, {u"PWR1", u"", u""}},
    };
    for (const auto& c : cases) {
        std::vector<SchematicObject> group = c.group;
        ASSERT_TRUE(AssignPastedReferences(*project, group));
        ASSERT_EQ(group.size(), c.references.size());
        for (size_t i = 0; i < group.size(); ++i) {
            EXPECT_EQ(Ref(group[i]), c.references[i]) << i;
            EXPECT_EQ(std::u16string(group[i].value), std::u16string(c.group[i].value));
        }
    }
    // A power symbol whose reference is taken is renumbered; its value, the net, stays.
    Append(*project, Component(5, 2, 32, 0, kVdd, u"PWR1", u"VDD"));
    std::vector<SchematicObject> group = {vcc};
    ASSERT_TRUE(AssignPastedReferences(*project, group));
    EXPECT_EQ(Ref(group[0]), u"PWR2");
    EXPECT_EQ(std::u16string(group[0].value), u"VCC");
}

// The group of the clipboard: a wire (0,0)-(4,0), a resistor R1 at (2,2) and a label at (0,3).
std::vector<SchematicObject> Group() {
    std::vector<SchematicObject> g = {
        Wire(0, 0, 0, 0, 4, 0), Component(0, 0, 2, 2, kResistor, u"R1"), Label(0, 0, 0, 3, u"NET")};
    for (SchematicObject& o : g) {
        o.id = o.pageId = 0;
    }
    return g;
}

struct PasteFixture : CanvasFixture {
    PasteFixture() { Append(*project, Component(1, 2, 0, 0, kResistor, u"R1")); }
    void Begin(const std::vector<SchematicObject>& g = Group()) {
        std::u16string message;
        ASSERT_TRUE(CanvasBeginPaste(window, g, message));
        EXPECT_TRUE(message.empty());
    }
    void Move(int32_t gx, int32_t gy) { Send(CanvasEventKind::MouseMove, Px(gx), Px(gy)); }
};

TEST(PasteGesture, PreviewFollowsThePointerAndAClickDropsOneStep) {
    PasteFixture f;
    f.view().selection[0] = 1;
    f.view().selectionCount = 1;
    f.Begin();
    EXPECT_EQ(f.view().selectionCount, 0u);
    CanvasStatus status;
    ASSERT_TRUE(CanvasQuery(&f.window, status));
    EXPECT_EQ(std::u16string(status.toolName), u"Paste (R rotates, Esc ends)");
    f.Move(10, 5);
    RecordingSurface dc(800, 600);
    CanvasPaintOverlay(f.view(), dc);
    bool wireSeen = false;
    for (const Primitive& p : dc.primitives()) {
        wireSeen |= p.kind == PrimitiveKind::Line && p.x1 == f.Px(10) && p.y1 == f.Px(5) &&
                    p.x2 == f.Px(14) && p.y2 == f.Px(5) && p.pen == kPreviewPen;
    }
    EXPECT_TRUE(wireSeen) << "the wire's preview lies at the pointer";
    std::vector<std::u16string> texts;
    for (const Primitive& p : dc.primitives()) {
        if (p.kind == PrimitiveKind::Text) {
            texts.push_back(p.text);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"R2", u"NET"}))
        << "the preview shows the reference the drop gives";
    EXPECT_EQ(f.project->objectCount, 1u) << "the preview adds nothing";

    const int changes = f.frame.projectChanges;
    f.Click(10, 5);
    ASSERT_EQ(f.project->objectCount, 4u);
    EXPECT_EQ(f.view().history.count, 1u) << "one undo step";
    EXPECT_EQ(f.frame.projectChanges, changes + 1);
    EXPECT_EQ(f.view().gesture, nullptr) << "the drop ends the paste";
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);
    const SchematicObject* o = f.project->objects;
    EXPECT_EQ(Segments(*f.project)[1], (std::array<int32_t, 4>{10, 5, 14, 5}));
    EXPECT_EQ(Segments(*f.project)[2], (std::array<int32_t, 4>{12, 7, 12, 7}));
    EXPECT_EQ(Ref(o[2]), u"R2") << "R1 is taken on page 2";
    EXPECT_EQ(std::u16string(o[3].value), u"NET");
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(o[i].pageId, 1u);
        EXPECT_EQ(o[i].id, i + 1);
    }
    EXPECT_EQ(f.view().selectionCount, 3u) << "the dropped group is selected";

    EXPECT_TRUE(CanvasOnCommand(&f.window, cmd::kUndo));
    EXPECT_EQ(f.project->objectCount, 1u) << "undo takes the whole paste";
    EXPECT_TRUE(CanvasOnCommand(&f.window, cmd::kRedo));
    EXPECT_EQ(f.project->objectCount, 4u);

    // Pasting again pastes again, with references free at that moment.
    f.Begin();
    f.Click(30, 5);
    ASSERT_EQ(f.project->objectCount, 7u);
    EXPECT_EQ(Ref(f.project->objects[5]), u"R3");
    EXPECT_EQ(f.view().history.count, 2u);
}

// The texts the preview draws.
std::vector<std::u16string> PreviewTexts(PasteFixture& f) {
    RecordingSurface dc(800, 600);
    CanvasPaintOverlay(f.view(), dc);
    std::vector<std::u16string> texts;
    for (const Primitive& p : dc.primitives()) {
        if (p.kind == PrimitiveKind::Text) {
            texts.push_back(p.text);
        }
    }
    return texts;
}

// References changed in the project while the group follows the pointer (in another page
// window, say) change what the preview shows, and what the drop gives.
TEST(PasteGesture, PreviewFollowsReferencesChangedMeanwhile) {
    PasteFixture f;
    f.Begin();
    f.Move(10, 5);
    EXPECT_EQ(PreviewTexts(f), (std::vector<std::u16string>{u"R2", u"NET"}));

    Append(*f.project, Component(7, 2, 8, 0, kResistor, u"R2"));  // R2 taken
    f.Move(11, 5);
    EXPECT_EQ(PreviewTexts(f), (std::vector<std::u16string>{u"R3", u"NET"}));

    // R1 and R2 renamed: the group's own R1 is free again.
    for (uint32_t i : {0u, 1u}) {
        std::fill(std::begin(f.project->objects[i].reference),
                  std::end(f.project->objects[i].reference), u'\0');
        std::u16string(i == 0 ? u"R8" : u"R9").copy(f.project->objects[i].reference, 2);
    }
    f.Move(12, 5);
    EXPECT_EQ(PreviewTexts(f), (std::vector<std::u16string>{u"R1", u"NET"}));
    f.Click(12, 5);
    ASSERT_EQ(f.project->objectCount, 5u);
    EXPECT_EQ(Ref(f.project->objects[3]), u"R1");
}

TEST(PasteGesture, RotateTurnsTheGroupAboutItsAnchor) {
    PasteFixture f;
    f.Begin();
    f.Move(10, 10);
    EXPECT_TRUE(f.Key('R'));
    f.Click(10, 10);
    ASSERT_EQ(f.project->objectCount, 4u);
    // A quarter turn clockwise on screen: (x, y) becomes (-y, x).
    EXPECT_EQ(Segments(*f.project)[1], (std::array<int32_t, 4>{10, 10, 10, 14}));
    EXPECT_EQ(Segments(*f.project)[2], (std::array<int32_t, 4>{8, 12, 8, 12}));
    EXPECT_EQ(f.project->objects[2].rotation, 1u);
    EXPECT_EQ(Segments(*f.project)[3], (std::array<int32_t, 4>{7, 10, 7, 10}));
    EXPECT_EQ(f.project->objects[3].rotation, 0u) << "a label is never rotated";

    f.Begin();
    for (int i = 0; i < 4; ++i) {
        CanvasOnCommand(&f.window, cmd::kRotate);
    }
    f.Click(40, 40);
    EXPECT_EQ(Segments(*f.project)[4], (std::array<int32_t, 4>{40, 40, 44, 40}))
        << "four turns bring it back";
}

TEST(PasteGesture, EscAndRightClickCancelWithoutChange) {
    PasteFixture f;
    const auto before = std::make_unique<Project>(*f.project);
    for (const bool esc : {true, false}) {
        f.Begin();
        f.Move(3, 3);
        if (esc) {
            EXPECT_TRUE(f.Key(kKeyEscape));
        } else {
            f.Send(CanvasEventKind::RightDown, f.Px(3), f.Px(3));
        }
        EXPECT_EQ(f.view().gesture, nullptr);
        f.Click(3, 3);  // a click of the Select Tool now
        EXPECT_TRUE(SameBytes(*f.project, *before));
        EXPECT_EQ(f.view().history.count, 0u);
    }
    // A tool change ends it too, and so does closing the window with a paste running.
    f.Begin();
    f.Key('W');
    EXPECT_EQ(f.view().gesture, nullptr);
    f.Begin();
}

TEST(PasteGesture, LimitsRefuseTheWholePaste) {
    PasteFixture f;
    // Room: 2046 objects in the project leave 2 places for a group of 3.
    for (uint32_t i = 1; i < 2046; ++i) {
        Append(*f.project, Junction(100 + i, 2, int32_t(i), 50));
    }
    std::u16string message;
    EXPECT_FALSE(CanvasBeginPaste(f.window, Group(), message));
    EXPECT_EQ(message,
              u"The paste needs 3 objects, but the project has room for 2 more (a project holds "
              u"at most 2048 objects).");
    EXPECT_EQ(f.view().gesture, nullptr);

    // Coordinates: at the edge of the page the group would leave the limits; the click is
    // refused with a message, nothing is added and the paste goes on.
    PasteFixture g;
    g.Begin();
    g.view().originX = 999'990.0;  // pixel 128 is grid 999,998: the wire would end at 1,000,002
    g.Send(CanvasEventKind::MouseMove, 128, g.Px(0));
    RecordingSurface dc(800, 600);
    CanvasPaintOverlay(g.view(), dc);
    EXPECT_TRUE(dc.primitives().empty()) << "a group that cannot be dropped is not drawn";
    g.Send(CanvasEventKind::LeftDown, 128, g.Px(0));
    EXPECT_EQ(g.project->objectCount, 1u);
    ASSERT_FALSE(g.window.notices.empty());
    EXPECT_EQ(g.window.notices.back(), kPasteOutsideText);
    EXPECT_NE(g.view().gesture, nullptr) << "the paste goes on";

    // The room is checked again at the drop: another window may have filled the project.
    g.view().originX = -1.0;
    for (uint32_t i = 1; i < 2046; ++i) {
        Append(*g.project, Junction(100 + i, 2, int32_t(i), 50));
    }
    g.Click(5, 5);
    EXPECT_EQ(g.project->objectCount, 2046u);
    EXPECT_EQ(g.window.notices.back(),
              u"The paste needs 3 objects, but the project has room for 2 more (a project holds "
              u"at most 2048 objects).");
}

TEST(CanvasSelectAll, CtrlASelectsThePageWithTheSelectTool) {
    Page f;
    f.Key('W');
    f.Click(50, 50);
    EXPECT_TRUE(f.Key('A', true));
    EXPECT_EQ(f.view().tool, cmd::kSelectTool);
    EXPECT_FALSE(f.view().wireActive);
    EXPECT_EQ(f.Selected(), (std::vector<uint32_t>{1, 2, 3})) << "not the wire of page 2";
    EXPECT_EQ(CanvasSelectedObjects(&f.window).size(), 3u);
    EXPECT_FALSE(f.Key('A')) << "A alone is no key of the canvas";
}

TEST(ClipboardText, ListsComponentsAndLabelsSafelyForSpreadsheets) {
    const std::vector<SchematicObject> objects = {
        Wire(1, 1, 0, 0, 4, 0), Component(2, 1, 0, 0, kResistor, u"R1", u"10k"),
        Component(3, 1, 8, 0, kVcc, u"PWR1", u"=1+2"), Label(4, 1, 0, 4, u"-12V"),
        Label(5, 1, 0, 8, u"'@x")};
    EXPECT_EQ(ClipboardTextList(objects),
              u"Reference\tValue\tType\nR1\t10k\tResistor\nPWR1\t'=1+2\tVCC\n\t'-12V\tNet "
              u"label\n\t''@x\tNet label\n");
}

}  // namespace
}  // namespace kes
