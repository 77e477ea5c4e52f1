// Parts placed from Find Part and the parts list, in the editor with the real database the build
// prepares (the starter catalogue, copied so that a part of a category without a symbol can be
// added), and the component dialog's part link.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/commands.h"
#include "canvas/canvas_view.h"
#include "document/part_link.h"
#include "partsdb/part_placement.h"
#include "platform/platform.h"
#include "qt/dialogs.h"
#include "qt/parts_dialogs.h"
#include "started_editor.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace kes::test;

struct CatalogueRow {
    std::string partNumber, manufacturer, genericName, category;
};

// The first part of each category of the starter catalogue, in the file's order.
std::vector<CatalogueRow> FirstOfEachCategory() {
    std::ifstream in(KES_STARTER_CSV);
    std::string line;
    std::getline(in, line);
    std::vector<CatalogueRow> rows;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) {
            f.push_back(cell);
        }
        if (f.size() >= 4 && seen.insert(f[3]).second) {
            rows.push_back({f[0], f[1], f[2], f[3]});
        }
    }
    return rows;
}

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string LinkOf(const Project& p, uint32_t id) {
    const std::optional<PartLink> link = GetPartLink(p, id);
    return link ? PartLinkText(*link) : "none";
}

const SchematicObject* Find(const Project& p, uint32_t id) {
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        if (p.objects[i].id == id) {
            return &p.objects[i];
        }
    }
    return nullptr;
}

// The build's parts database as of now, read through SQLite into a home of its own. Other test
// programs open and close that database while this one runs, and its log and shared-memory files
// come and go beside it with them, so a copy of the folder's files could meet one that had just
// gone, or take a log half way through its reset.
void CopyBuiltDatabase(const std::string& home) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    const std::string source = BinDir() + "/../isqldbhome/default.sqlite3";
    ASSERT_EQ(sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(from, 10000);  // another program may be recovering the log right now
    ASSERT_EQ(sqlite3_open((home + "/default.sqlite3").c_str(), &to), SQLITE_OK);
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    ASSERT_NE(backup, nullptr) << sqlite3_errmsg(to);
    EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE) << sqlite3_errmsg(to);
    EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK) << sqlite3_errmsg(to);
    EXPECT_EQ(sqlite3_close(to), SQLITE_OK);
    EXPECT_EQ(sqlite3_close(from), SQLITE_OK);
}

// The editor on a copy of the built home, with one more part: a relay, whose category has no
// symbol.
struct PartsEditor {
    TempDir home;
    std::unique_ptr<StartedEditor> app;
    PartsEditor() {
        CopyBuiltDatabase(home.path());
        PartsDb db{};
        EXPECT_TRUE(PartsDb_Open(&db, home.path().c_str()));
        for (const char* sql :
             {"insert into part_categories values (9001,'Relay',0,1);",
              "insert into parts values (90001,'G5V-1-DC5','Omron','Relay 5V',9001,'A','',"
              "'active',1,6,0,0,0,'DIP-6','','approved');"}) {
            EXPECT_TRUE(PartsDb_Execute(&db, sql)) << PartsDb_LastError(&db);
        }
        PartsDb_Close(&db);
        ::setenv("KESTRINE_ISQL_HOME", home.path().c_str(), 1);
        app = std::make_unique<StartedEditor>();
        ::unsetenv("KESTRINE_ISQL_HOME");
    }
    ScriptedDialogs& dialogs() { return app->dialogs; }
    Project& project() { return app->project(); }
    CanvasStatus Status() {
        CanvasStatus s{};
        CanvasQuery(app->page(), s);
        return s;
    }
};

// Runs the real parts dialog in the script's place: searches for the part number (Find Part) or
// lists every part, selects the row of the part, and places it with the Place button or with a
// double-click.
struct PlaceRow {
    std::string partNumber, manufacturer;
    bool doubleClick = false;
    QWidget* owner = nullptr;  // the window the dialog belongs to, as the program's does
    int operator()(PartsDb& db, const std::string& which, PartRow* placed) const {
        EXPECT_NE(placed, nullptr) << "the menu's dialogs offer Place";
        PartsDialog dialog(db, which != "list", owner,
                           which == "choose" ? PartsDialogUse::Choose : PartsDialogUse::Place);
        dialog.show();
        if (which != "list") {
            dialog.findChild<QLineEdit*>(QStringLiteral("3102"))->setText(Q(partNumber));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("3103")),
                              Qt::LeftButton);
        }
        int row = -1;
        for (int r = 0; r < dialog.model().rowCount() && row < 0; ++r) {
            if (dialog.model().index(r, 0).data().toString() == Q(partNumber) &&
                dialog.model().index(r, 1).data().toString() == Q(manufacturer)) {
                row = r;
            }
        }
        EXPECT_GE(row, 0) << partNumber;
        if (row < 0) {
            return 1;
        }
        dialog.view()->selectRow(row);
        if (doubleClick) {
            emit dialog.view()->doubleClicked(dialog.model().index(row, 2));
        } else {
            const char* button = which == "choose" ? "3108" : "3107";
            QTest::mouseClick(dialog.findChild<QPushButton*>(QLatin1String(button)),
                              Qt::LeftButton);
        }
        EXPECT_FALSE(dialog.isVisible());
        QApplication::processEvents();  // the activation goes back, as after a modal run
        if (dialog.result() == kPartsDialogPlaced && placed != nullptr) {
            *placed = dialog.picked();
        }
        return dialog.result();
    }
};

TEST(PlacePart, EveryStarterCategoryFromFindPart) {
    PartsEditor e;
    const std::vector<CatalogueRow> parts = FirstOfEachCategory();
    ASSERT_EQ(parts.size(), 27u);
    for (size_t i = 0; i < parts.size(); ++i) {
        const CatalogueRow& part = parts[i];
        SCOPED_TRACE(part.category + ": " + part.partNumber);
        e.dialogs().onPartsDialog =
            PlaceRow{part.partNumber, part.manufacturer, i % 2 == 1, &e.app->w};
        const uint32_t steps = e.app->page()->canvas->history.count;
        e.app->w.action(cmd::kFindPart)->trigger();
        ASSERT_TRUE(e.dialogs().messages.empty()) << e.dialogs().messages.back().text.size();
        const CanvasStatus armed = e.Status();
        ASSERT_TRUE(armed.placing && armed.placingComponent);
        const uint32_t symbol = *SymbolForCategory(part.category);
        EXPECT_EQ(armed.placingSymbol, symbol);
        EXPECT_TRUE(e.app->w.statusLabel()->text().contains(
            QStringLiteral("Place component (R rotates, Esc ends)")));

        // The next click places it, with the automatic reference, the generic value and the link.
        const uint32_t id = e.project().nextObjectId;
        const int gx = 2 + int(i % 6) * 6, gy = 3 + int(i / 6) * 6;
        e.app->Click(gx, gy);
        const SchematicObject* placed = Find(e.project(), id);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->symbol, symbol);
        EXPECT_EQ(placed->x1, gx);
        EXPECT_EQ(placed->y1, gy);
        std::u16string expectedValue;
        platform::Utf8ToUtf16(part.genericName, expectedValue);
        EXPECT_EQ(std::u16string(placed->value), GenericValue(symbol, expectedValue));
        EXPECT_EQ(std::u16string(placed->reference).substr(0, SymbolReferencePrefix(symbol).size()),
                  SymbolReferencePrefix(symbol));
        EXPECT_EQ(LinkOf(e.project(), id), part.manufacturer + " " + part.partNumber);
        EXPECT_EQ(e.app->page()->canvas->history.count, steps + 1) << "one step";
        QTest::keyClick(e.app->page(), Qt::Key_Escape);
        EXPECT_FALSE(e.Status().placing);
    }
    // The resistor: "Resistor 10R 1% 0603" gives 10R.
    ASSERT_EQ(parts[0].category, "Resistor");
    const uint32_t first = e.project().objects[0].id;
    EXPECT_EQ(std::u16string(e.project().objects[0].value), u"10R");

    // Selected alone, a linked component shows its part in the status line.
    e.app->Click(2, 3);
    ASSERT_EQ(e.Status().selectionCount, 1u);
    const uint32_t selected = e.app->page()->canvas->selection[0];
    EXPECT_TRUE(e.app->w.statusLabel()->text().contains(
        Q("| 1 selected | Part: " + LinkOf(e.project(), selected) + " | Parts database connected")))
        << e.app->w.statusLabel()->text().toStdString();
    e.app->Click(30, 30);  // nothing there
    EXPECT_FALSE(e.app->w.statusLabel()->text().contains(QStringLiteral("Part:")));

    // One undo takes the last part and its link away together.
    const uint32_t last = e.project().nextObjectId - 1;
    e.app->w.action(cmd::kUndo)->trigger();
    EXPECT_EQ(Find(e.project(), last), nullptr);
    EXPECT_EQ(LinkOf(e.project(), last), "none");
    e.app->w.action(cmd::kRedo)->trigger();
    ASSERT_NE(Find(e.project(), last), nullptr);
    EXPECT_EQ(LinkOf(e.project(), last), parts.back().manufacturer + " " + parts.back().partNumber);
    EXPECT_NE(LinkOf(e.project(), first), "none");
}

TEST(PlacePart, ACategoryWithoutASymbolSaysSo) {
    PartsEditor e;
    // From the parts list: the relay is there, though no search index knows it.
    e.dialogs().onPartsDialog = PlaceRow{"G5V-1-DC5", "Omron", true, &e.app->w};
    const uint32_t objects = e.project().objectCount;
    e.app->w.action(cmd::kListParts)->trigger();
    EXPECT_EQ(e.dialogs().partsDialogs, std::vector<std::string>{"list"});
    ASSERT_EQ(e.dialogs().messages.size(), 1u);
    EXPECT_EQ(e.dialogs().messages[0].text,
              u"The category \"Relay\" has no symbol, so the part cannot be placed.");
    EXPECT_EQ(e.dialogs().messages[0].caption, u"Kestrine Parts");
    EXPECT_EQ(e.dialogs().messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(e.Status().placing);
    e.app->Click(5, 5);
    EXPECT_EQ(e.project().objectCount, objects);

    // Closed without Place, nothing is armed and nothing said.
    e.dialogs().onPartsDialog = nullptr;
    e.dialogs().messages.clear();
    e.app->w.action(cmd::kFindPart)->trigger();
    EXPECT_TRUE(e.dialogs().messages.empty());
    EXPECT_FALSE(e.Status().placing);

    // Without a page there is nowhere to place.
    e.app->w.action(cmd::kCloseAll)->trigger();
    e.dialogs().partPicks.push_back(PartRow{u"RC0603FR-0710RL", u"Yageo", u"", u"1"});
    e.app->w.action(cmd::kFindPart)->trigger();
    ASSERT_EQ(e.dialogs().messages.size(), 1u);
    EXPECT_EQ(e.dialogs().messages[0].text, kPlacePartNoPage);
}

TEST(PlacePart, PlaceNeedsASelectedRow) {
    PartsEditor e;
    PartsDb db{};
    ASSERT_TRUE(PartsDb_Open(&db, e.home.path().c_str()));
    {
        PartsDialog list(db, false, nullptr, PartsDialogUse::Place);
        list.show();
        ASSERT_NE(list.findChild<QPushButton*>(QStringLiteral("3107")), nullptr);
        QTest::mouseClick(list.findChild<QPushButton*>(QStringLiteral("3107")), Qt::LeftButton);
        EXPECT_TRUE(list.isVisible());
        EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("3101"))->text(),
                  QStringLiteral("Select a part first."));
        PartsDialog browse(db, false, nullptr);
        EXPECT_EQ(browse.findChild<QPushButton*>(QStringLiteral("3107")), nullptr)
            << "the part library's list only shows";
        emit browse.view()->doubleClicked(browse.model().index(0, 0));
        EXPECT_EQ(browse.result(), 0);
    }
    PartsDb_Close(&db);
}

// F2 on a component: Choose... runs Find Part (the real one, double-click on the row), OK links
// the part as one step with the value typed; Clear and Cancel.
TEST(PlacePart, ComponentDialogChoosesAndClearsTheLink) {
    PartsEditor e;
    e.dialogs().onPartsDialog = PlaceRow{"RC0603FR-0710RL", "Yageo", false, &e.app->w};
    e.app->w.action(cmd::kFindPart)->trigger();
    e.app->Click(4, 4);
    QTest::keyClick(e.app->page(), Qt::Key_Escape);
    const uint32_t id = e.project().objects[e.project().objectCount - 1].id;
    e.app->Click(4, 4);
    ASSERT_EQ(e.Status().selectionCount, 1u);

    using Button = ObjectDialogAnswer::LinkButton;
    e.dialogs().onPartsDialog = PlaceRow{"RC0805FR-0710KL", "Yageo", true, &e.app->w};
    e.dialogs().objectAnswers.push_back({true, -1, u"R1", u"10k", Button::Choose});
    const uint32_t steps = e.app->page()->canvas->history.count;
    QTest::keyClick(e.app->page(), Qt::Key_F2);
    EXPECT_EQ(e.dialogs().objectDialogLinks.back(), u"Part: Yageo RC0603FR-0710RL");
    EXPECT_EQ(e.dialogs().partsDialogs.back(), "choose");
    EXPECT_EQ(LinkOf(e.project(), id), "Yageo RC0805FR-0710KL");
    EXPECT_EQ(std::u16string(Find(e.project(), id)->value), u"10k");
    EXPECT_EQ(e.app->page()->canvas->history.count, steps + 1);

    e.app->Click(4, 4);
    e.dialogs().objectAnswers.push_back({false, -1, u"", u"", Button::Clear});
    QTest::keyClick(e.app->page(), Qt::Key_F2);
    EXPECT_EQ(LinkOf(e.project(), id), "Yageo RC0805FR-0710KL") << "Cancel";
    e.dialogs().objectAnswers.push_back({true, -1, u"R1", u"10k", Button::Clear});
    QTest::keyClick(e.app->page(), Qt::Key_F2);
    EXPECT_EQ(LinkOf(e.project(), id), "none");

    e.app->w.action(cmd::kUndo)->trigger();
    EXPECT_EQ(LinkOf(e.project(), id), "Yageo RC0805FR-0710KL");
    e.app->w.action(cmd::kUndo)->trigger();
    EXPECT_EQ(LinkOf(e.project(), id), "Yageo RC0603FR-0710RL");
    EXPECT_EQ(std::u16string(Find(e.project(), id)->value), u"10R");
    e.app->w.action(cmd::kRedo)->trigger();
    EXPECT_EQ(LinkOf(e.project(), id), "Yageo RC0805FR-0710KL");
    EXPECT_EQ(std::u16string(Find(e.project(), id)->value), u"10k");
}

// The dialog itself: its part line, Choose... through the port, a refused row, Clear, and the
// link given back only by OK.
TEST(PlacePart, ObjectDialogPartLine) {
    ScriptedDialogs messages;
    PartsDb db{};  // never opened: the script answers for it
    SchematicObject record{};
    record.id = 5;
    record.kind = static_cast<uint32_t>(ObjectKind::Component);
    std::u16string(u"R1").copy(record.reference, 2);
    ObjectDialogLink link{PartLink{"Yageo", "RC0603FR-0710KL"}, &db};
    ObjectDialog dialog(record, false, messages, nullptr, &link);
    auto* line = dialog.findChild<QLabel*>(QStringLiteral("3135"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Part: Yageo RC0603FR-0710KL"));
    auto* choose = dialog.findChild<QPushButton*>(QStringLiteral("3136"));
    auto* clear = dialog.findChild<QPushButton*>(QStringLiteral("3137"));
    EXPECT_TRUE(choose->isEnabled());

    messages.partPicks.push_back(PartRow{std::u16string(128, u'X'), u"Acme", u"", u"1"});
    messages.partPicks.push_back(PartRow{u"744031100", u"Würth", u"", u"3"});
    QTest::mouseClick(choose, Qt::LeftButton);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              u"The part's manufacturer or part number is longer than 127 bytes, so it cannot be "
              u"linked.");
    EXPECT_EQ(line->text(), QStringLiteral("Part: Yageo RC0603FR-0710KL"));
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(line->text(), QStringLiteral("Part: Würth 744031100"));
    EXPECT_EQ(PartLinkText(*link.link), "Yageo RC0603FR-0710KL") << "the caller's until OK";
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(line->text(), QStringLiteral("Part: none"));
    EXPECT_FALSE(dialog.link().link.has_value());

    // Without a database Choose... is off; labels have no part line at all.
    ObjectDialogLink offline{std::nullopt, nullptr};
    ObjectDialog noDatabase(record, false, messages, nullptr, &offline);
    EXPECT_FALSE(noDatabase.findChild<QPushButton*>(QStringLiteral("3136"))->isEnabled());
    EXPECT_EQ(noDatabase.findChild<QLabel*>(QStringLiteral("3135"))->text(),
              QStringLiteral("Part: none"));
    SchematicObject label{};
    label.kind = static_cast<uint32_t>(ObjectKind::Label);
    ObjectDialog labelDialog(label, false, messages, nullptr);
    EXPECT_EQ(labelDialog.findChild<QLabel*>(QStringLiteral("3135")), nullptr);
    if (const char* shot = std::getenv("KES_PART_DIALOG_SHOT")) {
        dialog.show();
        dialog.grab().save(QString::fromLocal8Bit(shot), "PNG");
    }
}

}  // namespace
}  // namespace kes
