// The bill of materials: grouping, ranges, exclusions and warnings against the starter catalogue
// (the build's default parts database) and against homes of the tests' own; the CSV and JSON read
// back by python3's own readers.
#include "bom/bom.h"

#include <gtest/gtest.h>

#include "document/extensions.h"
#include "document/part_link.h"
#include "partsdb/parts_import.h"
#include "partsdb/parts_schema.h"
#include "support/backends.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

void Link(Project& p, uint32_t id, const std::string& manufacturer, const std::string& number) {
    ASSERT_TRUE(FieldSet(p, id, FieldTag::PartLink, EncodePartLink({manufacturer, number})));
}

// A project of two pages with linked and unlinked parts, and symbols that are no parts.
std::unique_ptr<Project> Board() {
    auto p = NewProject(2);
    uint32_t id = 0;
    auto add = [&](uint32_t symbol, std::u16string_view ref, std::u16string_view value,
                   uint32_t page = 1) {
        ++id;
        Append(*p, Component(id, page, int32_t(id) * 20, 0, symbol, ref, value));
        return id;
    };
    for (const char16_t* ref : {u"R7", u"R2", u"R10", u"R1", u"R3"})
        Link(*p, add(kResistor, ref, ref == std::u16string_view(u"R10") ? u"10K" : u"10k"), "Yageo",
             "RC0603FR-0710KL");
    Link(*p, add(kOpAmp, u"U1", u"LM741"), "Texas Instruments", "LM741CN");
    Link(*p, add(kJfetN, u"Q1", u"J"), "onsemi", "2N5457");
    Link(*p, add(kIc8, u"U2", u"NE555"), "Acme", "X-1");
    for (const char16_t* ref : {u"C3", u"C10", u"C1", u"C2"})
        add(kCapacitor, ref, u"100n");
    add(kCapacitor, u"C5", u"100n", 2);
    add(kCapacitor, u"C4", u"1u", 2);
    add(kGnd, u"GND1", u"");
    add(kEarthGround, u"GND2", u"");
    add(kVcc, u"PWR1", u"VCC");
    add(kVdd, u"PWR2", u"VDD");
    add(kPageIn, u"IN1", u"IN");
    add(kPageOut, u"OUT1", u"OUT");
    add(kAntenna, u"A1", u"ANTENNA");
    return p;
}

struct StarterDatabase {
    PartsDb db{};
    StarterDatabase() {
        EXPECT_TRUE(PartsDb_Open(&db, (BinDir() + "/../isqldbhome").c_str()))
            << PartsDb_LastError(&db);
    }
    ~StarterDatabase() { PartsDb_Close(&db); }
};

std::vector<std::string> Texts(const Bom& bom) {
    std::vector<std::string> texts;
    for (const BomWarning& w : bom.warnings)
        texts.push_back(w.text);
    return texts;
}

// A home with the schema and the given parts, through the adapter.
struct OwnHome {
    TestHome dir;
    PartsDb db{};
    explicit OwnHome(Backend backend, const std::string& csv) : dir(backend) {
        EXPECT_TRUE(PartsDb_Open(&db, dir.path().c_str()));
        std::vector<std::string> all = TableStatements();
        for (const auto& list : {IndexStatements(), InitialRowStatements()})
            all.insert(all.end(), list.begin(), list.end());
        for (const std::string& sql : all)
            EXPECT_TRUE(PartsDb_Execute(&db, sql.c_str())) << sql;
        ImportOptions options;
        options.source = "test";
        const ImportReport r = ImportParts(db, csv, options);
        EXPECT_TRUE(r.ran) << r.error;
        EXPECT_EQ(r.rejected, 0);
    }
    ~OwnHome() { PartsDb_Close(&db); }
};

TEST(Bom, ReferencesSortNaturallyAndJoinIntoRanges) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"R1", "R2", "R3", "R7"}, "R1-R3, R7"},
        {{"R1", "R2"}, "R1, R2"},  // two are a list, three a range
        {{"R9", "R10", "R11", "R12"}, "R9-R12"},
        {{"C1", "R1", "R2", "R3"}, "C1, R1-R3"},
        // A suffix, a leading zero, a missing number or prefix: kept as they are.
        {{"U1A", "U1B", "U1C"}, "U1A, U1B, U1C"},
        {{"R01", "R02", "R03"}, "R01, R02, R03"},
        {{"J", "K", "L"}, "J, K, L"},
        {{"1", "2", "3"}, "1, 2, 3"},
        // References are one whatever the case of their letters, and so are their prefixes.
        {{"R1", "r2", "R3"}, "R1-R3"},
        {{"R100", "r101", "R102"}, "R100-R102"},
        {{"u1", "U2", "u3", "V4"}, "u1-u3, V4"},
        {{}, ""},
    };
    for (const auto& [refs, text] : cases)
        EXPECT_EQ(ReferenceRanges(refs), text) << text;

    std::vector<std::string> refs{"R10", "r3", "C2", "R2", "U1B", "U1A", "R02", "U10", "U9", ""};
    std::sort(refs.begin(), refs.end(), [](const std::string& a, const std::string& b) {
        return CompareReferences(a, b) < 0;
    });
    EXPECT_EQ(refs, (std::vector<std::string>{"", "C2", "R02", "R2", "r3", "R10", "U1A", "U1B",
                                              "U9", "U10"}));
    EXPECT_EQ(CompareReferences("R2", "R2"), 0);
    EXPECT_LT(CompareReferences("R", "R1"), 0);
    EXPECT_GT(CompareReferences("R99999999999999999999", "R100"), 0);  // no overflow
}

TEST(Bom, LinesAgainstTheStarterCatalogue) {
    StarterDatabase starter;
    auto p = Board();
    const Bom bom = BuildBom(*p, &starter.db, "");
    EXPECT_EQ(bom.components, 14u);
    EXPECT_EQ(BomCsv(bom),
              "Item,Quantity,References,Value,Symbol,Manufacturer,Part Number,Package,Lifecycle,"
              "Description\r\n"
              "1,5,\"C1-C3, C5, C10\",100n,Capacitor,,,,,\r\n"
              "2,1,C4,1u,Capacitor,,,,,\r\n"
              "3,1,U2,NE555,IC (8-pin),Acme,X-1,,,\r\n"
              "4,1,Q1,J,JFET N-channel,onsemi,2N5457,TO-92,obsolete,N-JFET general purpose\r\n"
              "5,1,U1,LM741,Op amp,Texas Instruments,LM741CN,DIP-8,nrnd,General purpose op amp\r\n"
              // The values differ (10k, 10K): the line names none.
              "6,5,\"R1-R3, R7, R10\",,Resistor,Yageo,RC0603FR-0710KL,0603,active,"
              "Resistor 10k 1% 0603\r\n");
    EXPECT_EQ(Texts(bom),
              (std::vector<std::string>{
                  "C1-C3, C5, C10: no part linked",
                  "C4: no part linked",
                  "U2: Acme X-1 is not in the parts database",
                  "Q1: onsemi 2N5457 is obsolete (obsolete)",
                  "U1: Texas Instruments LM741CN is nrnd (not recommended for new designs)",
              }));
    EXPECT_EQ(bom.lines[5].references, (std::vector<std::string>{"R1", "R2", "R3", "R7", "R10"}));

    // The same components with one value: the linked line shows it.
    SetText(p->objects[2].value, kValueUnits, u"10k");
    EXPECT_EQ(BuildBom(*p, &starter.db, "").lines[5].value, "10k");
}

// Without a database the bill is still made: the database columns are empty, the links are not
// judged, and one warning says why.
TEST(Bom, WithoutADatabaseTheColumnsStayEmpty) {
    auto p = Board();
    PartsDb closed{};
    for (PartsDb* db : {static_cast<PartsDb*>(nullptr), &closed}) {
        const Bom bom = BuildBom(*p, db, "no home");
        ASSERT_EQ(bom.lines.size(), 6u);
        for (const BomLine& l : bom.lines)
            EXPECT_EQ(l.package + l.lifecycle + l.description, "") << l.item;
        EXPECT_EQ(bom.lines[5].partNumber, "RC0603FR-0710KL");
        EXPECT_EQ(Texts(bom), (std::vector<std::string>{
                                  "the parts database cannot be read (no home): Package, "
                                  "Lifecycle and Description are left empty and the links "
                                  "unchecked",
                                  "C1-C3, C5, C10: no part linked", "C4: no part linked"}));
    }
    // A database without the parts table fails its first lookup: the same.
    OwnHome empty(Backend::File, "manufacturer_part_number,manufacturer\nP1,M\n");
    ASSERT_TRUE(PartsDb_Execute(&empty.db, "drop table parts;"));
    const Bom bom = BuildBom(*p, &empty.db, "");
    EXPECT_EQ(bom.warnings[0].kind, BomWarningKind::NoDatabase);
    EXPECT_EQ(bom.warnings.size(), 3u);
    // Unlinked components alone need no database and get no warning about it.
    auto plain = NewProject();
    Append(*plain, Component(1, 1, 0, 0, kResistor, u"R1", u"1k"));
    EXPECT_EQ(Texts(BuildBom(*plain, nullptr, "x")),
              std::vector<std::string>{"R1: no part linked"});
}

// Values of the project and the database that a spreadsheet would run get an apostrophe; an eol
// part is warned about; a quote in a link reaches the database only as data. Both backends.
class BomHome : public ::testing::TestWithParam<Backend> {};

TEST_P(BomHome, FormulaCellsAreGuardedAndLinksAreData) {
    OwnHome home(
        GetParam(),
        "manufacturer_part_number,manufacturer,generic_name,lifecycle_status,package_code\n"
        "P-1,@Maker,=2+3,eol,-SOT\n"
        "\"O'Brien\"\" --\",\"Q'; drop table parts; --\",quote,active,X\n");
    auto p = NewProject();
    Append(*p, Component(1, 1, 0, 0, kResistor, u"R1", u"+5V"));
    Append(*p, Component(2, 1, 20, 0, kResistor, u"R2", u"=HYPERLINK(\"x\")"));
    Append(*p, Component(3, 1, 40, 0, kDiode, u"D1", u"x"));
    Link(*p, 1, "@Maker", "P-1");
    Link(*p, 3, "Q'; drop table parts; --", "O'Brien\" --");
    const Bom bom = BuildBom(*p, &home.db, "");
    EXPECT_EQ(BomCsv(bom),
              "Item,Quantity,References,Value,Symbol,Manufacturer,Part Number,Package,Lifecycle,"
              "Description\r\n"
              "1,1,D1,x,Diode,Q'; drop table parts; --,\"O'Brien\"\" --\",X,active,quote\r\n"
              "2,1,R1,'+5V,Resistor,'@Maker,P-1,'-SOT,eol,'=2+3\r\n"
              "3,1,R2,\"'=HYPERLINK(\"\"x\"\")\",Resistor,,,,,\r\n");
    EXPECT_EQ(Texts(bom),
              (std::vector<std::string>{"R1: @Maker P-1 is eol (at the end of its life)",
                                        "R2: no part linked"}));

    // A real CSV reader gets the cells back whole, each with its guard.
    TempDir dir;
    WriteText(dir.File("bom.csv"), BomCsv(bom));
    const ProgramResult read = RunCommand(
        "python3 -c 'import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
        "newline=\"\", encoding=\"utf-8\")))[1:]))' " +
        dir.File("bom.csv"));
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(
        read.out,
        R"j([["1", "1", "D1", "x", "Diode", "Q'; drop table parts; --", "O'Brien\" --", "X", )j"
        R"j("active", "quote"], ["2", "1", "R1", "'+5V", "Resistor", "'@Maker", "P-1", )j"
        R"j("'-SOT", "eol", "'=2+3"], ["3", "1", "R2", "'=HYPERLINK(\"x\")", "Resistor", )j"
        R"j("", "", "", "", ""]])j"
        "\n");
}

// Links group and look up as the import knows parts: by the manufacturer and number folded in
// case (all of Unicode), the line showing the database's spelling; values differing only in
// spaces around them are one value; characters that reorder text are escaped.
TEST_P(BomHome, LinksAreOnePartAsTheImportHasIt) {
    OwnHome home(GetParam(),
                 "manufacturer_part_number,manufacturer,package_code\n"
                 "RC0603FR-0710KL,YAGEO,0603\n"
                 "\xc3\x9cM-1,\xc3\x9cmlaut GmbH,SOT-23\n");  // ÜM-1, Ümlaut GmbH
    auto p = NewProject();
    uint32_t id = 0;
    auto add = [&](uint32_t symbol, std::u16string_view ref, std::u16string_view value) {
        ++id;
        Append(*p, Component(id, 1, int32_t(id) * 20, 0, symbol, ref, value));
        return id;
    };
    Link(*p, add(kResistor, u"R1", u"1k"), "Yageo", "RC0603FR-0710KL");
    Link(*p, add(kResistor, u"R2", u"1k "), "YAGEO", "rc0603fr-0710kl");
    Link(*p, add(kResistor, u"R3", u" 1k"), " yageo", "RC0603FR-0710KL ");
    Link(*p, add(kIc8, u"U1", u"X"), "\xc3\xbcmlaut gmbh", "\xc3\xbcm-1");  // ümlaut gmbh üm-1
    Link(*p, add(kDiode, u"D1", u"x"),
         "Evil\xe2\x80\xae"
         "Corp",
         "D\xe2\x80\xae"
         "1");
    add(kCapacitor, u"C1", u"100n");
    add(kCapacitor, u"C2", u"100n ");
    add(kCapacitor, u"C3", u"  100n");
    const Bom bom = BuildBom(*p, &home.db, "");
    const std::string csv = BomCsv(bom);
    EXPECT_EQ(csv,
              "Item,Quantity,References,Value,Symbol,Manufacturer,Part Number,Package,Lifecycle,"
              "Description\r\n"
              "1,3,C1-C3,100n,Capacitor,,,,,\r\n"
              "2,1,D1,x,Diode,Evil\\u202ECorp,D\\u202E1,,,\r\n"
              "3,1,U1,X,IC (8-pin),\xc3\x9cmlaut GmbH,\xc3\x9cM-1,SOT-23,unknown,\r\n"
              "4,3,R1-R3,1k,Resistor,YAGEO,RC0603FR-0710KL,0603,unknown,\r\n");
    EXPECT_EQ(Texts(bom), (std::vector<std::string>{
                              "C1-C3: no part linked",
                              "D1: Evil\\u202ECorp D\\u202E1 is not in the parts database"}));
    const std::string json = BomJson(bom);
    for (const std::string& text : {csv, json})
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
    EXPECT_NE(json.find("\"manufacturer\": \"Evil\\\\u202ECorp\""), std::string::npos) << json;
}

// A component linked to a part is a part to buy, whatever its symbol: an antenna or an earth
// symbol placed from Find Part with a link is listed; without a link it stays out.
TEST(Bom, ALinkedComponentIsAlwaysListed) {
    auto p = NewProject();
    Append(*p, Component(1, 1, 0, 0, kAntenna, u"A1", u"ANTENNA"));
    Append(*p, Component(2, 1, 20, 0, kEarthGround, u"GND1", u""));
    Append(*p, Component(3, 1, 40, 0, kAntenna, u"A2", u"ANTENNA"));
    Append(*p, Component(4, 1, 60, 0, kEarthGround, u"GND2", u""));
    Append(*p, Component(5, 1, 80, 0, kGnd, u"GND3", u""));
    Link(*p, 1, "Acme", "ANT-2G4");
    Link(*p, 2, "Acme", "LUG-M4");
    Link(*p, 5, "Acme", "LUG-M3");
    const Bom bom = BuildBom(*p, nullptr, "no home");
    EXPECT_EQ(bom.components, 3u);
    std::vector<std::string> listed;
    for (const BomLine& l : bom.lines)
        listed.push_back(ReferenceRanges(l.references) + " " + l.symbol + " " + l.partNumber);
    EXPECT_EQ(listed, (std::vector<std::string>{"A1 Antenna ANT-2G4", "GND1 Earth ground LUG-M4",
                                                "GND3 GND LUG-M3"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, BomHome, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

TEST(Bom, JsonCarriesTheLinesAndWarnings) {
    StarterDatabase starter;
    auto p = Board();
    SetText(p->objects[13].value, kValueUnits, u"1u \"\x03\"");  // C4
    TempDir dir;
    WriteText(dir.File("bom.json"), BomJson(BuildBom(*p, &starter.db, "")));
    const ProgramResult read = RunCommand(
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); l=d[\"lines\"]; "
        "print(len(l), l[5][\"item\"], l[5][\"quantity\"], l[5][\"references\"], "
        "l[3][\"lifecycle\"], "
        "l[3][\"package\"], l[3][\"partNumber\"], repr(l[1][\"value\"]), len(d[\"warnings\"]), "
        "sorted(l[0].keys()))' " +
        dir.File("bom.json"));
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out,
              "6 6 5 ['R1', 'R2', 'R3', 'R7', 'R10'] obsolete TO-92 2N5457 '1u \"\\x03\"' 5 "
              "['description', "
              "'item', 'lifecycle', 'manufacturer', 'package', 'partNumber', 'quantity', "
              "'references', 'symbol', 'value']\n");
    EXPECT_EQ(BomJson(Bom{}), "{\"lines\": [], \"warnings\": []}\n");
}

// The editor builds its bill from the project's circuit snapshot: the same bill, byte for byte,
// texts beyond ASCII and around blanks included.
TEST(Bom, FromTheCircuitSnapshotTheSameBill) {
    StarterDatabase starter;
    auto p = Board();
    SetText(p->objects[13].value, kValueUnits, u" 4\u00b57 \U0001F50C ");
    SetText(p->objects[0].reference, kReferenceUnits, u"R\u00e91");
    const CircuitSnapshot circuit = ComputeCircuitSnapshot(*p);
    const Bom plain = BuildBom(*p, &starter.db, "");
    const Bom shared = BuildBom(*p, circuit, &starter.db, "");
    EXPECT_EQ(BomCsv(shared), BomCsv(plain));
    EXPECT_EQ(BomJson(shared), BomJson(plain));
    EXPECT_NE(BomCsv(shared).find("4\xc2\xb5"
                                  "7 \xf0\x9f\x94\x8c"),
              std::string::npos);
}

TEST(Bom, FormatByWordAndName) {
    BomFormat f = BomFormat::Csv;
    EXPECT_TRUE(BomFormatFromWord("json", f));
    EXPECT_EQ(f, BomFormat::Json);
    EXPECT_TRUE(BomFormatFromWord("CSV", f));
    EXPECT_EQ(f, BomFormat::Csv);
    EXPECT_FALSE(BomFormatFromWord("xlsx", f));
    EXPECT_EQ(BomFormatFromName("a/b.JSON"), BomFormat::Json);
    EXPECT_EQ(BomFormatFromName("a.json/b"), BomFormat::Csv);
    EXPECT_EQ(BomFormatFromName("b.txt"), BomFormat::Csv);
}

}  // namespace
}  // namespace kes
