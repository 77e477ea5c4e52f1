// A component's part link as the editor changes it: the component dialog's Choose and Clear
// (OK, Cancel, together with a value), placing a part with its link, and the selection's link in
// the status; every change one step of the history, undone and redone.
#include <gtest/gtest.h>

#include "canvas/canvas_commands.h"
#include "canvas/canvas_fixture.h"
#include "canvas/object_dialog.h"
#include "document/extensions.h"
#include "partsdb/parts_browser.h"

namespace kes {
namespace {

using namespace kes::test;

// Two links used throughout. PartLinkText joins manufacturer and part number with one space, as
// the expected strings show.
const PartLink kYageo{"Yageo", "RC0603FR-0710KL"};
const PartLink kVishay{"Vishay", "CRCW060310K0FKEA"};

// Returns "none" when the project holds no link for the id, which also covers ids that no longer
// exist.
std::string LinkOf(const Project& p, uint32_t id) {
    const std::optional<PartLink> link = GetPartLink(p, id);
    return link ? PartLinkText(*link) : "none";
}

// Linear search by id. It returns nullptr when the object is absent, for example after an undo
// removed it.
const SchematicObject* Find(const Project& p, uint32_t id) {
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        if (p.objects[i].id == id) {
            return &p.objects[i];
        }
    }
    return nullptr;
}

// A Page with R1, id 2, selected. Select replaces the whole selection with one id.
struct LinkPage : Page {
    static constexpr uint32_t kR1 = 2;
    LinkPage() { Select(kR1); }
    void Select(uint32_t id) {
        view().selection[0] = id;
        view().selectionCount = 1;
    }
    // F2 on the selection: the link edit, then OK with the value (or Cancel).
    void Edit(std::function<void(ObjectDialogLink&)> linkEdit, bool ok,
              std::u16string value = u"") {
        window.linkEdits.push_back(std::move(linkEdit));
        if (ok) {
            window.dialog.push_back([value](SchematicObject& r) {
                return value.empty() || ObjectDialogConfirm(r, false, int(r.symbol),
                                                            std::u16string(r.reference), value);
            });
        } else {
            window.dialog.push_back(nullptr);
        }
        Key(kKeyF2);
    }
    bool Undo() { return CanvasOnCommand(&window, cmd::kUndo); }
    bool Redo() { return CanvasOnCommand(&window, cmd::kRedo); }
};

TEST(PartLinkEdit, ChooseClearAndCancelAreStepsOfTheHistory) {
    LinkPage f;
    // Choose: the link is set by OK, as one step.
    f.Edit([](ObjectDialogLink& l) { l.link = kYageo; }, true);
    ASSERT_EQ(f.window.dialogHadLink, std::vector<bool>{true});
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "Yageo RC0603FR-0710KL");
    EXPECT_EQ(f.view().history.count, 1u);
    EXPECT_EQ(f.frame.projectChanges, 1);

    // The dialog starts from the link the component has; another part replaces it.
    ObjectDialogLink shown;
    // The callback copies what the dialog was opened with, before it picks another part.
    f.Edit(
        [&](ObjectDialogLink& l) {
            shown = l;
            l.link = kVishay;
        },
        true);
    ASSERT_TRUE(shown.link.has_value());
    EXPECT_EQ(PartLinkText(*shown.link), "Yageo RC0603FR-0710KL");
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "Vishay CRCW060310K0FKEA");

    // Clear, then Cancel: nothing changes and no step is made.
    f.Edit([](ObjectDialogLink& l) { l.link.reset(); }, false);
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "Vishay CRCW060310K0FKEA");
    EXPECT_EQ(f.view().history.count, 2u);
    // OK with the link as it was: no step either.
    f.Edit([](ObjectDialogLink&) {}, true);
    EXPECT_EQ(f.view().history.count, 2u);

    // Clear with OK removes it.
    f.Edit([](ObjectDialogLink& l) { l.link.reset(); }, true);
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "none");
    EXPECT_EQ(f.view().history.count, 3u);

    // Undone and redone step by step.
    const std::vector<std::string> back{"Vishay CRCW060310K0FKEA", "Yageo RC0603FR-0710KL", "none"};
    for (const std::string& expected : back) {
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), expected);
    }
    for (const char* expected : {"Yageo RC0603FR-0710KL", "Vishay CRCW060310K0FKEA", "none"}) {
        ASSERT_TRUE(f.Redo());
        EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), expected);
    }
    EXPECT_TRUE(f.window.errors.empty());
}

// Value and link changed in one OK form one step. A single undo restores both, and the history
// position returns to 0.
TEST(PartLinkEdit, ValueAndLinkChangedTogetherAreOneStep) {
    LinkPage f;
    f.Edit([](ObjectDialogLink& l) { l.link = kYageo; }, true, u"10k");
    EXPECT_EQ(f.view().history.count, 1u);
    EXPECT_EQ(std::u16string(Find(*f.project, LinkPage::kR1)->value), u"10k");
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "Yageo RC0603FR-0710KL");

    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(std::u16string(Find(*f.project, LinkPage::kR1)->value), u"");
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "none") << "one undo takes both back";
    EXPECT_EQ(f.view().history.position, 0u);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(std::u16string(Find(*f.project, LinkPage::kR1)->value), u"10k");
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "Yageo RC0603FR-0710KL");

    // A refused record (a reference another component has) takes the link change down with it.
    Append(*f.project, Component(10, 1, 40, 10, kResistor, u"R7"));
    f.Select(LinkPage::kR1);  // undo and redo cleared the selection
    f.window.linkEdits.push_back([](ObjectDialogLink& l) { l.link = kVishay; });
    f.window.dialog.push_back([](SchematicObject& r) {
        return ObjectDialogConfirm(r, false, int(r.symbol), u"R7", u"10k");
    });
    f.Key(kKeyF2);
    ASSERT_EQ(f.window.errors.size(), 1u);
    EXPECT_EQ(f.window.errors[0], kEditFailureText);
    EXPECT_EQ(LinkOf(*f.project, LinkPage::kR1), "Yageo RC0603FR-0710KL");
    EXPECT_EQ(f.view().history.count, 1u);
}

// A label's edit dialog is opened without a link section.
TEST(PartLinkEdit, LabelsHaveNoLink) {
    LinkPage f;
    Append(*f.project, Label(20, 1, 5, 5, u"NET1"));
    f.Select(20);
    f.window.dialog.push_back([](SchematicObject&) { return true; });
    f.Key(kKeyF2);
    EXPECT_EQ(f.window.dialogHadLink, std::vector<bool>{false});
}

// The part placement stays active after each click, as the palette's does. Each placed resistor
// gets the next automatic reference (R1 already exists, so R2 and R3), the part's value and the
// part's link, each as its own step. Ids are taken in turn from nextObjectId.
TEST(PartLinkEdit, PlacedPartsCarryTheirLinkInOneStep) {
    LinkPage f;
    f.view().selectionCount = 0;
    SchematicObject part{};
    part.kind = static_cast<uint32_t>(ObjectKind::Component);
    part.symbol = kResistor;
    std::u16string(u"10k").copy(part.value, 3);
    ASSERT_TRUE(CanvasBeginPartPlacement(f.window, part, kYageo));
    CanvasStatus status;
    ASSERT_TRUE(CanvasQuery(&f.window, status));
    EXPECT_TRUE(status.placing && status.placingComponent);
    EXPECT_EQ(status.placingSymbol, uint32_t(kResistor));

    const uint32_t first = f.project->nextObjectId;
    f.Click(50, 10);
    f.Click(60, 10);  // the placement goes on, as the palette's does
    const uint32_t second = first + 1;
    ASSERT_NE(Find(*f.project, second), nullptr);
    EXPECT_EQ(std::u16string(Find(*f.project, first)->reference), u"R2") << "automatic";
    EXPECT_EQ(std::u16string(Find(*f.project, second)->reference), u"R3");
    EXPECT_EQ(std::u16string(Find(*f.project, second)->value), u"10k");
    EXPECT_EQ(LinkOf(*f.project, first), "Yageo RC0603FR-0710KL");
    EXPECT_EQ(LinkOf(*f.project, second), "Yageo RC0603FR-0710KL");
    EXPECT_EQ(f.view().history.count, 2u);

    // Undo removes the second resistor together with its link. The first keeps its link, and after
    // redo the stored extension fields must still validate.
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(Find(*f.project, second), nullptr);
    EXPECT_EQ(LinkOf(*f.project, second), "none");
    EXPECT_EQ(LinkOf(*f.project, first), "Yageo RC0603FR-0710KL");
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(LinkOf(*f.project, second), "Yageo RC0603FR-0710KL");
    EXPECT_TRUE(ValidateExtensionFields(*f.project));

    // Esc ends it; the palette's placement that follows carries no link.
    f.Key(kKeyEscape);
    // After Esc, the same part placed through the palette carries no link.
    SchematicObject plain = part;
    ASSERT_TRUE(CanvasBeginPlacement(f.window, plain));
    const uint32_t third = f.project->nextObjectId;
    f.Click(70, 10);
    ASSERT_NE(Find(*f.project, third), nullptr);
    EXPECT_EQ(LinkOf(*f.project, third), "none");
}

// Refused: an empty part number, a part number of 128 bytes (the limit is 127), and a
// non-component. A refusal leaves nothing being placed.
TEST(PartLinkEdit, PlacementRefusesWhatCannotBeLinked) {
    LinkPage f;
    SchematicObject part{};
    part.kind = static_cast<uint32_t>(ObjectKind::Component);
    part.symbol = kResistor;
    EXPECT_FALSE(CanvasBeginPartPlacement(f.window, part, {"Yageo", ""}));
    EXPECT_FALSE(CanvasBeginPartPlacement(f.window, part, {"Yageo", std::string(128, 'X')}));
    SchematicObject label = Label(0, 1, 0, 0, u"NET");
    EXPECT_FALSE(CanvasBeginPartPlacement(f.window, label, kYageo));
    EXPECT_FALSE(f.view().placing);
}

// The status shows a link only when exactly one component is selected and it has a link. A wire in
// the selection, or an unlinked component, gives an empty string.
TEST(PartLinkEdit, TheSelectedComponentsLinkInTheStatus) {
    LinkPage f;
    f.Edit([](ObjectDialogLink& l) { l.link = kYageo; }, true);
    CanvasStatus status;
    ASSERT_TRUE(CanvasQuery(&f.window, status));
    EXPECT_EQ(status.selectedPart, u"Yageo RC0603FR-0710KL");
    f.view().selection[1] = 1;  // with a wire: not one component
    f.view().selectionCount = 2;
    ASSERT_TRUE(CanvasQuery(&f.window, status));
    EXPECT_EQ(status.selectedPart, u"");
    Append(*f.project, Component(11, 1, 40, 10, kResistor, u"R8"));
    f.Select(11);  // unlinked
    ASSERT_TRUE(CanvasQuery(&f.window, status));
    EXPECT_EQ(status.selectedPart, u"");
}

TEST(PartLinkEdit, DialogLinkLineAndChoose) {
    // With no manufacturer, only the part number follows "Part: ".
    EXPECT_EQ(ObjectDialogLinkLine(std::nullopt), u"Part: none");
    EXPECT_EQ(ObjectDialogLinkLine(kYageo), u"Part: Yageo RC0603FR-0710KL");
    EXPECT_EQ(ObjectDialogLinkLine(PartLink{"", "X1"}), u"Part: X1");
    EXPECT_EQ(ObjectDialogLinkLine(PartLink{"Würth", "744031100"}), u"Part: Würth 744031100");

    ObjectDialogLink link{kYageo, nullptr};
    std::u16string refusal;
    // The chosen row's fields come in the order part number, manufacturer, description, then a
    // fourth field. The link takes the first two.
    ASSERT_TRUE(ObjectDialogChoose(link, {u"744031100", u"Würth", u"Inductor 10u", u"3"}, refusal));
    EXPECT_EQ(PartLinkText(*link.link), "Würth 744031100");
    // A 128-character part number breaks the 127-byte limit. The refusal text is set and the
    // previous link is left in place.
    EXPECT_FALSE(
        ObjectDialogChoose(link, {std::u16string(128, u'X'), u"Yageo", u"", u""}, refusal));
    EXPECT_EQ(refusal,
              u"The part's manufacturer or part number is longer than 127 bytes, so it cannot be "
              u"linked.");
    EXPECT_EQ(PartLinkText(*link.link), "Würth 744031100") << "a refusal keeps the link";
}

}  // namespace
}  // namespace kes
