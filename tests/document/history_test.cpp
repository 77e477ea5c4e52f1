/*
 * Drives the edit history against a Project. CommitAddRemove and CommitReplace apply a batch of
 * records and push one transaction, and HistoryUndo and HistoryRedo move the position through the
 * stored transactions. After each refusal the test checks that the project is byte-identical and
 * the history count is zero, so a commit must check the whole batch before it changes anything.
 * The tests also pin the table order after removes and undos, that undo does not lower
 * nextObjectId, and that the history holds kHistorySteps entries: it drops the oldest when full
 * and discards redo steps on a new commit.
 */
#include "document/history.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// Operation codes for CommitAddRemove; any other value, such as 2, is refused.
constexpr uint32_t kAdd = 1;
constexpr uint32_t kRemove = 0;

// A history that frees what it holds when the test ends.
struct History : EditHistory {
    History() : EditHistory{} {}
    // Resetting in the destructor releases the transactions the commits pushed, even when an
    // assertion leaves the test early.
    ~History() { HistoryReset(*this); }
};

// Object ids in table order, so tests can check where removes and undos leave each record.
std::vector<uint32_t> Ids(const Project& p) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < p.objectCount; ++i)
        ids.push_back(p.objects[i].id);
    return ids;
}

TEST(History, AddUndoRedoOfOneWire) {
    auto p = NewProject();
    // Adding id 7 while nextObjectId is 3 must raise it to 8, one past the added id; the undo
    // below keeps it at 8 rather than lowering it.
    p->nextObjectId = 3;
    History h;
    SchematicObject w = Wire(7, 1, 0, 0, 5, 0);
    ASSERT_TRUE(CommitAddRemove(*p, h, kAdd, &w, 1));
    EXPECT_EQ(p->objectCount, 1u);
    EXPECT_EQ(p->nextObjectId, 8u);
    EXPECT_EQ(h.count, 1u);
    EXPECT_EQ(h.position, 1u);

    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_EQ(p->objectCount, 0u);
    EXPECT_EQ(p->nextObjectId, 8u);
    EXPECT_EQ(h.position, 0u);
    // At position 0 there is nothing left to undo, so a second undo fails.
    EXPECT_FALSE(HistoryUndo(*p, h));

    ASSERT_TRUE(HistoryRedo(*p, h));
    EXPECT_EQ(p->objectCount, 1u);
    EXPECT_TRUE(ObjectsEqual(p->objects[0], w));
    EXPECT_FALSE(HistoryRedo(*p, h));
}

TEST(History, ObjectLimit) {
    auto p = NewProject();
    // 2047 objects leave room for exactly one more. A batch of two would make 2049, above the 2048
    // that the last step reaches, so it is refused whole rather than half applied.
    for (uint32_t i = 1; i <= 2047; ++i)
        Append(*p, Junction(i, 1, int32_t(i), 0));
    History h;
    SchematicObject two[2] = {Junction(5000, 1, 0, 1), Junction(5001, 1, 0, 2)};
    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(CommitAddRemove(*p, h, kAdd, two, 2));
    EXPECT_TRUE(SameBytes(*p, *before));
    EXPECT_EQ(h.count, 0u);
    EXPECT_TRUE(CommitAddRemove(*p, h, kAdd, two, 1));
    EXPECT_EQ(p->objectCount, 2048u);
}

TEST(History, RefusedAddsChangeNothing) {
    struct Case {
        const char* name;
        std::vector<SchematicObject> records;
    };
    // Each case runs on a fresh project holding component R1 with id 3, so every clash is either
    // against that record or inside the batch itself.
    const Case cases[] = {
        {"id in use, even with equal record", {Component(3, 1, 0, 0, 0, u"R1")}},
        {"reference clash ignoring case", {Component(9, 1, 5, 5, 0, u"r1")}},
        {"clash inside the batch",
         {Component(9, 1, 0, 0, 0, u"R5"), Component(10, 1, 0, 0, 0, u"r5")}},
        {"repeated id inside the batch", {Junction(9, 1, 0, 0), Junction(9, 1, 0, 0)}},
        {"missing page", {Junction(9, 7, 0, 0)}},
        {"invalid object", {Wire(9, 1, 0, 0, 0, 0)}},
        {"id 0xFFFFFFFF", {Junction(0xFFFFFFFFu, 1, 0, 0)}},
    };
    for (const auto& c : cases) {
        auto p = NewProject();
        Append(*p, Component(3, 1, 0, 0, 0, u"R1"));
        auto before = std::make_unique<Project>(*p);
        History h;
        EXPECT_FALSE(CommitAddRemove(*p, h, kAdd, c.records.data(), uint32_t(c.records.size())))
            << c.name;
        EXPECT_TRUE(SameBytes(*p, *before)) << c.name;
        EXPECT_EQ(h.count, 0u) << c.name;
    }
    auto p = NewProject();
    History h;
    SchematicObject j = Junction(1, 1, 0, 0);
    // A batch of zero records, and an operation code other than kAdd or kRemove, are refused too.
    EXPECT_FALSE(CommitAddRemove(*p, h, kAdd, &j, 0));
    EXPECT_FALSE(CommitAddRemove(*p, h, 2, &j, 1));
}

TEST(History, RemoveNeedsExactRecord) {
    auto p = NewProject();
    Append(*p, Component(3, 1, 0, 0, 0, u"R1", u"10k"));
    History h;
    SchematicObject stale = p->objects[0];
    stale.value[10] = u'x';  // behind the terminator
    // The stale copy differs only after the value's terminator, yet the remove is refused, while
    // the exact copy below succeeds: a remove must match the stored record in every byte.
    EXPECT_FALSE(CommitAddRemove(*p, h, kRemove, &stale, 1));
    EXPECT_EQ(p->objectCount, 1u);
    SchematicObject missing = Junction(44, 1, 0, 0);
    EXPECT_FALSE(CommitAddRemove(*p, h, kRemove, &missing, 1));
    SchematicObject exact = p->objects[0];
    EXPECT_TRUE(CommitAddRemove(*p, h, kRemove, &exact, 1));
    EXPECT_EQ(p->objectCount, 0u);
}

TEST(History, RemoveKeepsOrderAndUndoAppends) {
    auto p = NewProject();
    for (uint32_t i = 1; i <= 8; ++i)
        Append(*p, Junction(i, 1, int32_t(i), 0));
    History h;
    // Removes table indices 2 and 5, ids 3 and 6. The rest close up in order, and the undo appends
    // the two at the end in batch order rather than at their old places.
    SchematicObject gone[2] = {p->objects[2], p->objects[5]};
    ASSERT_TRUE(CommitAddRemove(*p, h, kRemove, gone, 2));
    EXPECT_EQ(Ids(*p), (std::vector<uint32_t>{1, 2, 4, 5, 7, 8}));
    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_EQ(Ids(*p), (std::vector<uint32_t>{1, 2, 4, 5, 7, 8, 3, 6}));
    ASSERT_TRUE(HistoryRedo(*p, h));
    EXPECT_EQ(Ids(*p), (std::vector<uint32_t>{1, 2, 4, 5, 7, 8}));
}

TEST(History, ReplaceRules) {
    // Page 2 exists here, so the page change below is refused as a move to another page, not as a
    // reference to an absent one.
    auto p = NewProject(2);
    Append(*p, Junction(1, 1, 0, 0));
    Append(*p, Component(2, 1, 10, 10, 0, u"R1"));
    Append(*p, Junction(3, 1, 5, 5));
    History h;

    SchematicObject same = p->objects[1];
    EXPECT_FALSE(CommitReplace(*p, h, &same, 1)) << "an edit that changes nothing";

    SchematicObject otherPage = p->objects[1];
    otherPage.pageId = 2;
    EXPECT_FALSE(CommitReplace(*p, h, &otherPage, 1));
    // Same id 2 but another kind: a replace may change neither kind nor page, and must name an id
    // already in the table.
    SchematicObject otherKind = Label(2, 1, 10, 10, u"N");
    EXPECT_FALSE(CommitReplace(*p, h, &otherKind, 1));
    SchematicObject unknown = Junction(99, 1, 0, 0);
    EXPECT_FALSE(CommitReplace(*p, h, &unknown, 1));
    // None of the four refused replaces pushed a step.
    EXPECT_EQ(h.count, 0u);

    SchematicObject moved = p->objects[1];
    moved.x1 = moved.x2 = 20;
    ASSERT_TRUE(CommitReplace(*p, h, &moved, 1));
    EXPECT_EQ(p->objects[1].x1, 20) << "a replace keeps the table index";
    EXPECT_EQ(Ids(*p), (std::vector<uint32_t>{1, 2, 3}));

    ASSERT_TRUE(HistoryUndo(*p, h));
    EXPECT_EQ(p->objects[1].x1, 10);
    ASSERT_TRUE(HistoryRedo(*p, h));
    EXPECT_EQ(p->objects[1].x1, 20);
}

TEST(History, ReplaceRefusesClashes) {
    auto p = NewProject();
    Append(*p, Component(1, 1, 0, 0, 0, u"R1"));
    Append(*p, Component(2, 1, 10, 0, 0, u"R2"));
    History h;
    SchematicObject renamed = p->objects[1];
    SetText(renamed.reference, kReferenceUnits, u"r1");
    EXPECT_FALSE(CommitReplace(*p, h, &renamed, 1));
    SchematicObject a = p->objects[0], b = p->objects[1];
    SetText(a.reference, kReferenceUnits, u"Q7");
    SetText(b.reference, kReferenceUnits, u"q7");
    SchematicObject pair[2] = {a, b};
    EXPECT_FALSE(CommitReplace(*p, h, pair, 2));
    SchematicObject twice[2] = {a, a};
    EXPECT_FALSE(CommitReplace(*p, h, twice, 2));
    EXPECT_EQ(h.count, 0u);
}

TEST(History, UndoOfRemoveFailsOnReferenceClash) {
    auto p = NewProject(2);
    Append(*p, Component(1, 1, 0, 0, 0, u"R1"));
    History h1, h2;
    SchematicObject r1 = p->objects[0];
    // Two histories share one project: h1 removes R1, then h2 adds another R1 on page 2.
    ASSERT_TRUE(CommitAddRemove(*p, h1, kRemove, &r1, 1));
    SchematicObject again = Component(2, 2, 0, 0, 0, u"R1");
    ASSERT_TRUE(CommitAddRemove(*p, h2, kAdd, &again, 1));
    auto before = std::make_unique<Project>(*p);
    // Undoing h1 would bring back R1 beside the new one. References clash across pages as well, so
    // the undo is refused, h1's position stays at 1 and the project is untouched.
    EXPECT_FALSE(HistoryUndo(*p, h1));
    EXPECT_EQ(h1.position, 1u);
    EXPECT_TRUE(SameBytes(*p, *before));
}

TEST(History, PushForgetsOldestAndDiscardsRedoSteps) {
    auto p = NewProject();
    History h;
    for (uint32_t i = 1; i <= 64; ++i) {
        SchematicObject j = Junction(i, 1, int32_t(i), 0);
        ASSERT_TRUE(CommitAddRemove(*p, h, kAdd, &j, 1));
    }
    EXPECT_EQ(h.count, 64u);
    // Kept to show that a push onto a full history drops entries[0] and moves the rest down one
    // slot, keeping the same transaction objects.
    EditTransaction* second = h.entries[1];
    SchematicObject j = Junction(65, 1, 65, 0);
    ASSERT_TRUE(CommitAddRemove(*p, h, kAdd, &j, 1));
    EXPECT_EQ(h.count, 64u);
    EXPECT_EQ(h.position, 64u);
    EXPECT_EQ(h.entries[0], second);
    EXPECT_EQ(h.entries[63]->Records()[0].id, 65u);

    History g;
    for (uint32_t i = 1; i <= 10; ++i) {
        SchematicObject k = Junction(100 + i, 1, int32_t(i), 5);
        ASSERT_TRUE(CommitAddRemove(*p, g, kAdd, &k, 1));
    }
    // Six undos from position 10 leave position 4 with six redo steps. The commit below discards
    // them, so count becomes 5 and every slot from 5 on is null.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(HistoryUndo(*p, g));
    EXPECT_EQ(g.position, 4u);
    SchematicObject k = Junction(200, 1, 0, 9);
    ASSERT_TRUE(CommitAddRemove(*p, g, kAdd, &k, 1));
    EXPECT_EQ(g.count, 5u);
    EXPECT_EQ(g.position, 5u);
    EXPECT_EQ(g.entries[4]->Records()[0].id, 200u);
    for (uint32_t i = 5; i < kHistorySteps; ++i)
        EXPECT_EQ(g.entries[i], nullptr);
}

}  // namespace
}  // namespace kes
