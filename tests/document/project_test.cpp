/*
 * Tests the project document: creating a project with one page and a random identifier, adding,
 * renaming and moving pages, and the validators for text fields, single objects, reference
 * uniqueness and whole projects. A mutating test copies the project before each refused call and
 * compares bytes afterwards, so a refusal must leave every byte as it was. getrandom is replaced
 * inside a SystemCallsGuard to force a failing source and all-zero draws. The last test checks the
 * project validator against a plain pairwise rule on pseudo-random projects.
 */
#include "document/project.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "document/page_edit.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// Builds the page name from the units TextLength counts within the kPageNameUnits field, so
// comparisons see the text rather than the whole fixed array with its zero padding.
std::u16string PageName(const Project& p, uint32_t i) {
    return std::u16string(p.pages[i].name, platform::TextLength(p.pages[i].name, kPageNameUnits));
}

// A fresh project has page id 1, and its next ids are 2 for pages and 1 for objects. Its
// identifier must not be all zero, and two projects must draw different identifiers.
TEST(ProjectCreateNew, MakesOneValidPageWithIdentifier) {
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(ProjectCreateNew(*p));
    EXPECT_EQ(p->pageCount, 1u);
    EXPECT_EQ(p->pages[0].id, 1u);
    EXPECT_EQ(PageName(*p, 0), u"Schematic Page 1");
    EXPECT_EQ(p->nextPageId, 2u);
    EXPECT_EQ(p->nextObjectId, 1u);
    EXPECT_EQ(p->objectCount, 0u);
    // One nonzero byte anywhere in the identifier is enough to pass this check.
    bool nonzero = false;
    for (uint8_t b : p->identifier) {
        nonzero = nonzero || b;
    }
    EXPECT_TRUE(nonzero);
    EXPECT_TRUE(ValidateProject(*p));

    auto q = std::make_unique<Project>();
    ASSERT_TRUE(ProjectCreateNew(*q));
    // The 16 bytes compared here are the same span the refusal test below clears with memset.
    EXPECT_NE(0, std::memcmp(p->identifier, q->identifier, 16)) << "identifiers must differ";
}

TEST(ProjectCreateNew, FailsWhenNoRandomnessIsAvailable) {
    SystemCallsGuard guard;
    // Failing every call with ENOSYS means no identifier can be drawn, so creation must report
    // failure instead of building a project.
    platform::Sys().getrandom = [](void*, size_t, unsigned) -> ssize_t {
        errno = ENOSYS;
        return -1;
    };
    auto p = std::make_unique<Project>();
    EXPECT_FALSE(ProjectCreateNew(*p));
}

TEST(ProjectCreateNew, NeverAcceptsAnAllZeroIdentifier) {
    SystemCallsGuard guard;
    // calls is a static so the capture-less lambda can count its calls. It is reset here because a
    // static keeps its value if the test runs again.
    static int calls;
    calls = 0;
    platform::Sys().getrandom = [](void* buffer, size_t size, unsigned) -> ssize_t {
        // The first two draws fill the buffer with zeros and the third with 0x5A. Creation must
        // draw again past the all-zero results, so the identifier starts with 0x5A and getrandom
        // is called at least three times.
        std::memset(buffer, ++calls < 3 ? 0 : 0x5A, size);
        return static_cast<ssize_t>(size);
    };
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(ProjectCreateNew(*p));
    EXPECT_EQ(p->identifier[0], 0x5A);
    EXPECT_GE(calls, 3);
}

TEST(ProjectAddPage, FillsTo128PagesThenRefusesWithoutChange) {
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(ProjectCreateNew(*p));
    // These 127 additions plus the page from ProjectCreateNew reach 128 pages. Names follow the
    // page ids, so the last page is Schematic Page 128.
    for (int i = 0; i < 127; ++i) {
        ASSERT_TRUE(ProjectAddPage(*p));
    }
    EXPECT_EQ(p->pageCount, 128u);
    EXPECT_EQ(PageName(*p, 127), u"Schematic Page 128");
    // The copy taken before the refused add lets SameBytes show that the refusal wrote nothing.
    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(ProjectAddPage(*p));
    EXPECT_TRUE(SameBytes(*p, *before));
}

TEST(ProjectAddPage, RefusesExhaustedPageIds) {
    // A nextPageId of 0 or 0xFFFFFFFF is refused on an empty project. 0xFFFFFFFE is still handed
    // out, and the page is named with its full decimal number.
    for (uint32_t next : {0u, 0xFFFFFFFFu}) {
        auto p = NewProject(0);
        p->nextPageId = next;
        EXPECT_FALSE(ProjectAddPage(*p)) << next;
        EXPECT_EQ(p->pageCount, 0u);
    }
    auto p = NewProject(0);
    p->nextPageId = 0xFFFFFFFEu;
    ASSERT_TRUE(ProjectAddPage(*p));
    EXPECT_EQ(PageName(*p, 0), u"Schematic Page 4294967294");
}

TEST(ProjectRenamePage, NamesCutToTheFieldAndRefusalsChangeNothing) {
    auto p = NewProject(3);
    // ProjectRenamePage takes a page id, not an index: id 2 is the page at index 1. Id 4 below
    // names no page among the three.
    ASSERT_TRUE(ProjectRenamePage(*p, 2, u"Power"));
    EXPECT_EQ(PageName(*p, 1), u"Power");
    ASSERT_TRUE(ProjectRenamePage(*p, 2, u"Pwr"));
    EXPECT_EQ(PageName(*p, 1), u"Pwr");
    // Index 4 held the final r of Power, so renaming to Pwr must clear units past the new
    // terminator.
    EXPECT_EQ(p->pages[1].name[4], 0) << "no units of the longer name stay behind";
    // A 200-unit name is accepted but cut to kPageNameUnits - 1 units, which leaves the last unit
    // for the terminator.
    ASSERT_TRUE(ProjectRenamePage(*p, 3, std::u16string(200, u'x')));
    EXPECT_EQ(PageName(*p, 2), std::u16string(kPageNameUnits - 1, u'x'));
    auto before = std::make_unique<Project>(*p);
    // Empty, all-space and tab-bearing names are refused. Together with the unknown id 4 below,
    // none of these calls may touch the bytes.
    for (const std::u16string& refused :
         {std::u16string(), std::u16string(u"   "), std::u16string(u"a\tb")}) {
        EXPECT_FALSE(ProjectRenamePage(*p, 1, refused));
    }
    EXPECT_FALSE(ProjectRenamePage(*p, 4, u"No such page"));
    EXPECT_TRUE(SameBytes(*p, *before));
    EXPECT_TRUE(ValidateProject(*p));
}

// from and to are page indices. The moved page lands at to, and the pages between shift one place
// toward from. With ids 1..4, moving 0 to 3 gives 2,3,4,1; moving 3 to 0 gives 4,1,2,3; moving 2
// to 2 changes nothing.
TEST(ProjectMovePage, ShiftsThePagesBetween) {
    struct Case {
        uint32_t from, to;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {0, 3, {2, 3, 4, 1}}, {3, 0, {4, 1, 2, 3}}, {1, 2, {1, 3, 2, 4}}, {2, 2, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        auto p = NewProject(4);
        ASSERT_TRUE(ProjectMovePage(*p, c.from, c.to));
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < p->pageCount; ++i) {
            ids.push_back(p->pages[i].id);
            // Each name still matches its own id, so a move carries whole page records, not ids
            // alone.
            EXPECT_EQ(PageName(*p, i), u"Schematic Page " + Wide(std::to_string(p->pages[i].id)));
        }
        EXPECT_EQ(ids, c.ids) << c.from << " to " << c.to;
        EXPECT_TRUE(ValidateProject(*p));
    }
    auto p = NewProject(4);
    auto before = std::make_unique<Project>(*p);
    // Index 4 is one past the last of four pages, and it is refused as either source or target.
    EXPECT_FALSE(ProjectMovePage(*p, 4, 0));
    EXPECT_FALSE(ProjectMovePage(*p, 0, 4));
    EXPECT_TRUE(SameBytes(*p, *before));
}

// One row for ValidateText. The text is copied into a zeroed 64-unit buffer, and capacity says how
// many of those units the field owns.
struct TextCase {
    const char* name;
    std::u16string text;  // copied into a field of the given capacity
    int capacity;
    bool requireNonBlank;
    bool valid;
};

TEST(ValidateText, Cases) {
    // Each row pins down one rule. 15 units fit in 16 with a terminator; 16 do not. Spaces count
    // as blank, but U+00A0 does not. Tab and DEL are refused. Surrogates must form high-low pairs,
    // so a high one in the last unit before the terminator is lone. Capacity 0 has no room even
    // for a terminator.
    const TextCase cases[] = {
        {"empty allowed", u"", 16, false, true},
        {"empty refused when non-blank needed", u"", 16, true, false},
        {"spaces are blank", u"   ", 16, true, false},
        {"nbsp is not blank", u"\u00a0", 16, true, true},
        {"tab", u"a\tb", 16, false, false},
        {"DEL", u"a\x7f", 16, false, false},
        {"15 units fit", std::u16string(15, u'x'), 16, true, true},
        {"16 units have no terminator", std::u16string(16, u'x'), 16, true, false},
        {"surrogate pair", u"\xD83D\xDE00", 16, true, true},
        {"lone high", u"\xD83D", 16, false, false},
        {"lone low", u"\xDE00", 16, false, false},
        {"high then ordinary", u"\xD83Dx", 16, false, false},
        {"high surrogate in the last unit", std::u16string(15, u'x') + u"\xD83D", 16, false, false},
        {"zero capacity", u"", 0, false, false},
    };
    for (const auto& c : cases) {
        char16_t field[64] = {};
        // At most 64 units are copied. The zeros left behind supply the terminator unless the text
        // fills the capacity.
        c.text.copy(field, std::min<size_t>(c.text.size(), 64));
        EXPECT_EQ(ValidateText(field, c.capacity, c.requireNonBlank), c.valid) << c.name;
    }
}

struct ObjectCase {
    const char* name;
    SchematicObject object;
    bool valid;
};

// Returns a changed copy, so a row in a const array can break one field of an otherwise valid
// object.
SchematicObject With(SchematicObject o, void (*change)(SchematicObject&)) {
    change(o);
    return o;
}

TEST(ValidateObject, Cases) {
    // Wires and buses must be horizontal or vertical with nonzero length, and junctions and
    // components are points. Ids and page ids start at 1. A junction may reach 1,000,000, but a
    // component anchor may only reach 999,996. Labels may carry no rotation, symbol or reference.
    // A wire's value counts as empty when its first unit is 0, whatever follows.
    const ObjectCase cases[] = {
        {"wire", Wire(1, 1, 0, 0, 5, 0), true},
        {"vertical wire", Wire(1, 1, 0, 0, 0, -5), true},
        {"zero-length wire", Wire(1, 1, 0, 0, 0, 0), false},
        {"diagonal wire", Wire(1, 1, 0, 0, 5, 5), false},
        {"bus", Bus(1, 1, 0, 0, 5, 0), true},
        {"zero-length bus", Bus(1, 1, 0, 0, 0, 0), false},
        {"diagonal bus", Bus(1, 1, 0, 0, 5, 5), false},
        {"junction", Junction(1, 1, 3, 4), true},
        {"stretched junction", With(Junction(1, 1, 3, 4), [](SchematicObject& o) { o.y2 = 5; }),
         false},
        {"id 0", Wire(0, 1, 0, 0, 5, 0), false},
        {"page 0", Wire(1, 0, 0, 0, 5, 0), false},
        {"kind 5", With(Junction(1, 1, 0, 0), [](SchematicObject& o) { o.kind = 5; }), false},
        {"component at anchor limit", Component(1, 1, 999'996, -999'996, 0, u"R1"), true},
        {"component past anchor limit", Component(1, 1, 999'997, 0, 0, u"R1"), false},
        {"junction at coordinate limit", Junction(1, 1, 1'000'000, 0), true},
        {"junction past coordinate limit", Junction(1, 1, 1'000'001, 0), false},
        {"component R1, empty value", Component(1, 1, 0, 0, 0, u"R1"), true},
        {"component reference of spaces", Component(1, 1, 0, 0, 0, u"   "), false},
        {"component reference 15 units", Component(1, 1, 0, 0, 0, std::u16string(15, u'R')), true},
        {"component reference 16 units", Component(1, 1, 0, 0, 0, std::u16string(16, u'R')), false},
        {"component symbol 30", Component(1, 1, 0, 0, 30, u"X1"), true},
        {"component symbol 31", Component(1, 1, 0, 0, 31, u"X1"), false},
        {"component rotation 3", Component(1, 1, 0, 0, 0, u"R1", u"", 3), true},
        {"component rotation 4", Component(1, 1, 0, 0, 0, u"R1", u"", 4), false},
        {"component not a point",
         With(Component(1, 1, 0, 0, 0, u"R1"), [](SchematicObject& o) { o.x2 = 1; }), false},
        {"label", Label(1, 1, 0, 0, u"NET"), true},
        {"label blank", Label(1, 1, 0, 0, u"  "), false},
        {"label rotated",
         With(Label(1, 1, 0, 0, u"NET"), [](SchematicObject& o) { o.rotation = 1; }), false},
        {"label with symbol",
         With(Label(1, 1, 0, 0, u"NET"), [](SchematicObject& o) { o.symbol = 3; }), false},
        {"label with reference",
         With(Label(1, 1, 0, 0, u"NET"), [](SchematicObject& o) { o.reference[0] = u'R'; }), false},
        {"label with tab", Label(1, 1, 0, 0, u"N\tET"), false},
        {"label with DEL", Label(1, 1, 0, 0, u"NET\x7f"), false},
        {"wire with value",
         With(Wire(1, 1, 0, 0, 5, 0), [](SchematicObject& o) { o.value[0] = u'x'; }), false},
        {"wire with a unit behind an empty value",
         With(Wire(1, 1, 0, 0, 5, 0), [](SchematicObject& o) { o.value[1] = u'x'; }), true},
        {"wire with rotation",
         With(Wire(1, 1, 0, 0, 5, 0), [](SchematicObject& o) { o.rotation = 1; }), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidateObject(c.object), c.valid) << c.name;
    }
}

TEST(IsReferenceUnique, IgnoresAsciiCaseAndTheObjectItself) {
    auto p = NewProject();
    Append(*p, Component(5, 1, 0, 0, 0, u"R1"));
    // R1 and r1 clash between different ids. An object is not compared against its own id (5), a
    // label carrying R1 does not clash, and R10 is not R1.
    EXPECT_FALSE(IsReferenceUnique(*p, Component(6, 1, 0, 0, 0, u"r1")));
    EXPECT_TRUE(IsReferenceUnique(*p, Component(5, 1, 10, 0, 0, u"r1")));
    EXPECT_TRUE(IsReferenceUnique(*p, Label(6, 1, 0, 0, u"R1")));
    EXPECT_TRUE(IsReferenceUnique(*p, Component(6, 1, 0, 0, 0, u"R10")));

    Append(*p, Component(7, 1, 0, 0, 0, u"\u00c91"));  // É1
    // É and é differ only outside ASCII, so they stay distinct.
    EXPECT_TRUE(IsReferenceUnique(*p, Component(8, 1, 0, 0, 0, u"\u00e91")))
        << "only ASCII letters fold";
}

TEST(ValidateProject, AcceptsEmptyAndDelInPageName) {
    auto p = NewProject(0);
    EXPECT_TRUE(ValidateProject(*p));
    p = NewProject(1);
    // ValidateText refuses DEL and lone surrogates, but the project check accepts both in a page
    // name.
    SetText(p->pages[0].name, kPageNameUnits, u"A\x7f");
    EXPECT_TRUE(ValidateProject(*p));
    SetText(p->pages[0].name, kPageNameUnits, u"half \xD800 pair");
    EXPECT_TRUE(ValidateProject(*p)) << "page names are not checked for surrogates";
    // FullProject is also expected to validate.
    EXPECT_TRUE(ValidateProject(*FullProject()));
}

TEST(ValidateProject, Refusals) {
    struct Case {
        const char* name;
        void (*damage)(Project&);
    };
    // Each row breaks one rule on a project that has just passed validation: two pages, four
    // objects spread across them, and references R1 and R2.
    const Case cases[] = {
        {"zero identifier", [](Project& p) { std::memset(p.identifier, 0, 16); }},
        {"nextPageId 0", [](Project& p) { p.nextPageId = 0; }},
        {"page id equal to nextPageId", [](Project& p) { p.pages[1].id = p.nextPageId; }},
        {"page id 0", [](Project& p) { p.pages[0].id = 0; }},
        {"repeated page id", [](Project& p) { p.pages[1].id = p.pages[0].id; }},
        {"page name of spaces",
         [](Project& p) { SetText(p.pages[0].name, kPageNameUnits, u"  "); }},
        {"page name with tab",
         [](Project& p) { SetText(p.pages[0].name, kPageNameUnits, u"a\tb"); }},
        {"page name without terminator",
         [](Project& p) {
             // Filling every unit leaves no terminator inside the field.
             for (auto& u : p.pages[0].name)
                 u = u'x';
         }},
        {"pageCount 129", [](Project& p) { p.pageCount = 129; }},
        {"nextObjectId 0", [](Project& p) { p.nextObjectId = 0; }},
        {"objectCount 2049", [](Project& p) { p.objectCount = 2049; }},
        {"object id equal to nextObjectId", [](Project& p) { p.nextObjectId = p.objects[1].id; }},
        {"repeated object id", [](Project& p) { p.objects[2].id = p.objects[0].id; }},
        {"object on a missing page", [](Project& p) { p.objects[0].pageId = 99; }},
        {"invalid object", [](Project& p) { p.objects[0].x2 = p.objects[0].x1; }},
        {"references differing in case",
         [](Project& p) { SetText(p.objects[3].reference, kReferenceUnits, u"r1"); }},
        {"objects without pages", [](Project& p) { p.pageCount = 0; }},
    };
    for (const auto& c : cases) {
        auto p = NewProject(2);
        Append(*p, Wire(1, 1, 0, 0, 5, 0));
        Append(*p, Junction(2, 2, 0, 0));
        Append(*p, Component(3, 1, 0, 0, 0, u"R1"));
        Append(*p, Component(4, 2, 0, 0, 0, u"R2"));
        ASSERT_TRUE(ValidateProject(*p)) << c.name;
        c.damage(*p);
        EXPECT_FALSE(ValidateProject(*p)) << c.name;
    }
}

// The project check sorts instead of scanning every pair; it must agree with the plain rule.
TEST(ValidateProject, AgreesWithPairwiseRuleOnRandomProjects) {
    uint32_t seed = 12345;
    // A fixed seed and a linear step keep bits 16 to 30, so every run builds the same 300
    // projects.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 300; ++round) {
        auto p = NewProject(3);
        // Up to 39 objects draw ids from 1..60 and references from R0..R29 in either case, so
        // repeated ids and reference clashes come up often.
        uint32_t n = next() % 40;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t id = 1 + next() % 60;
            uint32_t page = 1 + next() % 4;  // page 4 does not exist
            std::u16string ref = u"R" + Wide(std::to_string(next() % 30));
            if (next() % 2)
                ref[0] = u'r';
            // Wire lengths of 1 to 3 keep every wire valid, so only ids, pages and references
            // decide the verdict.
            Append(*p, next() % 2 ? Component(id, page, 0, 0, 0, ref)
                                  : Wire(id, page, 0, 0, 1 + next() % 3, 0));
        }
        // The expected verdict comes from the plain rule: every object sits on pages 1..3, no
        // reference clashes, and no id repeats among earlier objects, compared pair by pair.
        bool expected = true;
        for (uint32_t i = 0; i < p->objectCount; ++i) {
            const auto& o = p->objects[i];
            expected = expected && o.pageId <= 3 && IsReferenceUnique(*p, o);
            for (uint32_t j = 0; j < i; ++j)
                expected = expected && p->objects[j].id != o.id;
        }
        EXPECT_EQ(ValidateProject(*p), expected) << "round " << round;
    }
}

}  // namespace
}  // namespace kes
