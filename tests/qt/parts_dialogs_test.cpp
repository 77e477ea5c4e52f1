// The parts dialogs as objects, against a real database made by schemaforge and filled with a few
// parts, in a file and on a server.
#include "qt/parts_dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "qt/main_window.h"
#include "support/backends.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"

namespace kes {
namespace {

using namespace kes::test;

struct Database {
    TestHome home;
    PartsDb db{};
    explicit Database(Backend backend) : home(backend) {
        // schemaforge has to build the schema in the fresh home before the open and the inserts
        // below, because they need the parts table to exist.
        const ProgramResult made = RunCommand(BinDir() + "/schemaforge " + home.path());
        EXPECT_EQ(made.code, 0) << made.err;
        EXPECT_TRUE(PartsDb_Open(&db, home.path().c_str()));
        // The first part number carries two trailing blanks so that the list test can check they
        // are trimmed. LM358 has 8 pins and is the only 'pending' part. The rows go in with ids 1
        // to 4, and the list tests expect them back in that order.
        for (const char* row :
             {"(1,'1N4148  ','onsemi','Small-signal diode',3,'A','',"
              "'active',1,2,0,0,0,'DO-35','','approved')",
              "(2,'BC547','Fairchild','NPN transistor',4,'A','','active',1,3,0,0,0,'TO-92','',"
              "'approved')",
              "(3,'LM358','TI','Dual op amp',5,'A','','active',2,8,0,0,0,'SOIC-8','','pending')",
              "(4,'RC0603-10K','Yageo','Resistor 10k',1,'A','','active',1,2,0,0,0,'0603','',"
              "'approved')"}) {
            // Each row is its own insert statement, and the database's last error is printed if
            // one fails.
            EXPECT_TRUE(
                PartsDb_Execute(&db, (std::string("insert into parts values") + row + ";").c_str()))
                << PartsDb_LastError(&db);
        }
    }
    // Each test declares its Database before any dialog that uses it, so the dialogs are destroyed
    // first and never outlive the open handle.
    ~Database() { PartsDb_Close(&db); }
    // Parts counts the rows through the query callback: the fourth argument is the address of
    // count, and v[0] is the single column's text, parsed as decimal. If the callback never runs,
    // the result stays -1, which no assertion accepts.
    long Parts() {
        long count = -1;
        PartsDb_Query(
            &db, "select count(*) from parts;",
            [](int, const char* const*, const char* const* v, void* u) {
                *static_cast<long*>(u) = std::strtol(v[0], nullptr, 10);
                return 0;
            },
            &count);
        return count;
    }
};

// The dialogs over either backend: the same answers from a file and from a server.
class PartsDialogs : public ::testing::TestWithParam<Backend> {};
// BackendName gives each instantiation a readable suffix, so every test below runs once per
// backend in kBothBackends.
INSTANTIATE_TEST_SUITE_P(Backends, PartsDialogs, ::testing::ValuesIn(kBothBackends),
                         [](const auto& info) { return BackendName(info.param); });

// Cell reads the display role through the dialog's own model, so it sees the text after the
// model's formatting, such as the trimmed part number.
QString Cell(PartsDialog& d, int row, int column) {
    return d.model().index(row, column).data().toString();
}

// The dialogs' widgets are named by numbers; "3101" is the status label. findChild's result is
// used without a null check, so a dialog without that label would crash the test here.
QString Status(QDialog& d) {
    return d.findChild<QLabel*>(QStringLiteral("3101"))->text();
}

TEST_P(PartsDialogs, ListShowsEveryPartInOrder) {
    Database data(GetParam());
    // With false the dialog lists every part at once. The find test below passes true and gets an
    // empty model until a search runs.
    PartsDialog list(data.db, false, nullptr);
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Kestrine Parts"));
    ASSERT_EQ(list.model().rowCount(), 4);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("1N4148")) << "trailing blanks removed";
    EXPECT_EQ(Cell(list, 1, 1), QStringLiteral("Fairchild"));
    EXPECT_EQ(Cell(list, 2, 5), QStringLiteral("8"));
    EXPECT_EQ(Cell(list, 3, 7), QStringLiteral("approved"));
    EXPECT_EQ(list.model().headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Pins"));
    EXPECT_EQ(Status(list), QStringLiteral("4 parts found"));
    auto* view = list.findChild<QTableView*>(QStringLiteral("3100"));
    EXPECT_EQ(view->columnWidth(0), 150);
    // Every column reads from the left, Category ID and Pins as much as the texts.
    EXPECT_EQ(view->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    // The loop checks the numeric columns as well as the text ones, row 0 standing for the whole
    // column.
    for (int column = 0; column < list.model().columnCount(); ++column) {
        const auto align = list.model().index(0, column).data(Qt::TextAlignmentRole).toInt();
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << column;
    }
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    // The list takes the room a larger dialog gives.
    const QSize before = view->size();
    // processEvents lets the layout apply the new size before the view is measured.
    list.resize(list.width() + 200, list.height() + 100);
    QApplication::processEvents();
    // The view grows by exactly 200 by 100, so no other widget in the layout takes any of the
    // added room.
    EXPECT_EQ(view->size(), before + QSize(200, 100));
    // The button named "1" ends the dialog with result 1.
    QTest::mouseClick(list.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(list.result(), 1);
}

TEST_P(PartsDialogs, FindNarrowsAndNeverChangesTheDatabase) {
    Database data(GetParam());
    PartsDialog find(data.db, true, nullptr);
    find.show();
    QApplication::setActiveWindow(&find);
    auto* box = find.findChild<QLineEdit*>(QStringLiteral("3102"));
    EXPECT_EQ(Status(find), QStringLiteral("Enter a part number, manufacturer, name, or package."));
    EXPECT_EQ(find.model().rowCount(), 0) << "nothing is read before a search";
    EXPECT_TRUE(box->hasFocus());

    // With the box empty, Enter lists all four parts, and the dialog stays open.
    QTest::keyClick(box, Qt::Key_Return);  // Enter in the box searches; empty lists all
    EXPECT_EQ(find.model().rowCount(), 4);
    EXPECT_TRUE(find.isVisible());
    // Lowercase "to-92" still finds the TO-92 package, so the match ignores case.
    box->setText(QStringLiteral("to-92"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Status(find), QStringLiteral("1 part found"));
    EXPECT_EQ(Cell(find, 0, 0), QStringLiteral("BC547"));
    // The screenshot is taken only when the variable is set, and the assertions never depend on
    // it.
    if (const char* shot = std::getenv("KES_FIND_SHOT")) {
        box->setText(QStringLiteral("a"));
        QTest::keyClick(box, Qt::Key_Return);
        find.grab().save(QString::fromLocal8Bit(shot), "PNG");
    }
    box->setText(QStringLiteral("amp"));
    // The search button does what Enter does: "amp" matches the name "Dual op amp".
    QTest::mouseClick(find.findChild<QPushButton*>(QStringLiteral("3103")), Qt::LeftButton);
    EXPECT_EQ(Cell(find, 0, 0), QStringLiteral("LM358"));
    // Clicking the button may take focus from the box, so it is given back before Enter is pressed
    // there again.
    box->setFocus();  // back to typing

    ASSERT_TRUE(box->hasFocus());
    // Each text is shaped like SQL. Each search must find nothing and leave all four rows, so the
    // text is only ever matched, never run.
    for (const char* typed : {"'; drop table parts; --", "x' or 1=1; delete from parts; --",
                              "%'; insert into parts(part_id) values(9); /*", "\"; vacuum;"}) {
        box->setText(QString::fromUtf8(typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(Status(find), QStringLiteral("0 parts found")) << typed;
        EXPECT_EQ(data.Parts(), 4) << typed;
    }
    // 160 copies of U+0416 make 320 bytes in UTF-8, and the search is refused with a message
    // instead of being run.
    box->setText(QString(160, QChar(0x0416)));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Status(find), QStringLiteral("The search text is too long or invalid."));

    // Enter elsewhere closes with 1.
    find.findChild<QTableView*>(QStringLiteral("3100"))->setFocus();
    QTest::keyClick(find.focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(find.isVisible());
    EXPECT_EQ(find.result(), 1);
}

// Enter in a dialog that places or chooses takes the selected row, as Place or OK does; in the
// search box it still searches, and with no row selected it asks for one.
TEST(PartsDialogsEnter, PlacesOrChoosesTheSelectedRow) {
    Database data(Backend::File);
    // This covers four dialogs: Place and Choose, each in find and in list form. Both return
    // kPartsDialogPlaced.
    for (const PartsDialogUse use : {PartsDialogUse::Place, PartsDialogUse::Choose}) {
        for (const bool find : {true, false}) {
            SCOPED_TRACE(std::string(use == PartsDialogUse::Place ? "place" : "choose") +
                         (find ? " from find" : " from the list"));
            PartsDialog dialog(data.db, find, nullptr, use);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            QTableView* view = dialog.view();
            if (find) {
                auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("3102"));
                ASSERT_TRUE(box->hasFocus());
                QTest::keyClick(box, Qt::Key_Return);
                EXPECT_TRUE(dialog.isVisible());
            }
            ASSERT_EQ(dialog.model().rowCount(), 4);
            view->setFocus();
            // Enter with no selection keeps the dialog open and asks for a row in the status line.
            QTest::keyClick(view, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible()) << "no row selected";
            EXPECT_EQ(Status(dialog), QStringLiteral("Select a part first."));

            view->selectRow(1);
            // The keypad Enter must act like Return. Row 1 is BC547, the second inserted part.
            QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), kPartsDialogPlaced);
            EXPECT_EQ(dialog.picked().partNumber, u"BC547");
        }
    }
}

TEST_P(PartsDialogs, LibraryTablesCountsAndOpening) {
    Database data(GetParam());
    ScriptedDialogs dialogs;
    PartLibraryDialog library(data.db, dialogs, nullptr);
    library.show();
    QTableWidget* list = library.list();
    // The library lists 13 tables, from parts in row 0 to import_staging in row 12. Row 3's table
    // is empty in a fresh database.
    ASSERT_EQ(list->rowCount(), 13);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("parts"));
    EXPECT_EQ(list->item(0, 2)->text(), QStringLiteral("4"));
    EXPECT_EQ(list->item(12, 0)->text(), QStringLiteral("import_staging"));
    EXPECT_EQ(list->item(3, 2)->text(), QStringLiteral("0"));
    EXPECT_EQ(list->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_EQ(list->item(0, 2)->textAlignment() & (Qt::AlignRight | Qt::AlignHCenter), 0)
        << "the row counts read from the left like the other columns";
    EXPECT_TRUE(dialogs.messages.empty());
    if (const char* shot = std::getenv("KES_LIBRARY_SHOT")) {
        library.grab().save(QString::fromLocal8Bit(shot), "PNG");
    }

    // With no row selected, the open button shows an information message through ScriptedDialogs,
    // which records it instead of showing a box.
    QTest::mouseClick(library.findChild<QPushButton*>(QStringLiteral("3106")), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, u"Select a table first.");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);

    list->selectRow(3);
    // The double-click signal is emitted directly. Row 3's table has no editor, so only its
    // description and a notice are shown.
    emit list->cellDoubleClicked(3, 0);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text,
              u"Part pins and electrical characteristics\n\nA dedicated editor for this table "
              u"will be added with the Create/Edit Part workflow.");
    EXPECT_EQ(dialogs.messages[1].caption, u"Kestrine Parts Library");

    // Opening parts runs the parts list, then reads the counts again.
    PartsDb_Execute(&data.db, "delete from parts where part_id = 4;");
    list->selectRow(0);
    emit list->cellDoubleClicked(0, 0);
    EXPECT_EQ(dialogs.partsDialogs, std::vector<std::string>{"list"});
    EXPECT_EQ(list->item(0, 2)->text(), QStringLiteral("3"));
}

// The home the build prepares beside the editor holds the starter catalogue.
TEST(PartsDialogsHome, TheBuiltHomeKnowsCommonParts) {
    PartsDb db{};
    // This is the home the build prepares beside the binaries, not a temporary one, so it holds
    // the full starter catalogue.
    ASSERT_TRUE(PartsDb_Open(&db, (BinDir() + "/../isqldbhome").c_str()));
    {
        PartsDialog find(db, true, nullptr);
        find.resize(find.width(), find.height() * 2 / 3);
        find.show();
        auto* box = find.findChild<QLineEdit*>(QStringLiteral("3102"));
        // Each exact part number must come first in its results. The last search, LM358, also
        // matches two longer numbers, which gives the status of 3.
        for (const char* part : {"1N4148", "BC547B", "NE555P", "LM358"}) {
            box->setText(QString::fromLatin1(part));
            QTest::mouseClick(find.findChild<QPushButton*>(QStringLiteral("3103")), Qt::LeftButton);
            ASSERT_GE(find.model().rowCount(), 1) << part;
            EXPECT_EQ(Cell(find, 0, 0), QString::fromLatin1(part));
        }
        EXPECT_EQ(Status(find), QStringLiteral("3 parts found")) << "LM358, LM358DR, LM358N";
        if (const char* shot = std::getenv("KES_STARTER_SHOT")) {
            find.grab().save(QString::fromLocal8Bit(shot), "PNG");
        }
    }
    // The handle is closed only after the inner scope has destroyed the dialog that reads it.
    PartsDb_Close(&db);
}

TEST(PartsDialogsHome, UnavailableDatabaseOpensNothing) {
    ::setenv("KESTRINE_ISQL_HOME", "/nonexistent/kestrine-home", 1);
    ScriptedDialogs dialogs;
    MainWindow w(dialogs);
    ::unsetenv("KESTRINE_ISQL_HOME");
    for (uint32_t id : {cmd::kFindPart, cmd::kListParts, cmd::kSelectPartLibrary}) {
        // The messages are cleared on each pass, so that every command must produce exactly one
        // error of its own. No parts dialog is run for any of them.
        dialogs.messages.clear();
        w.action(id)->trigger();
        ASSERT_EQ(dialogs.messages.size(), 1u) << id;
        EXPECT_EQ(dialogs.messages[0].text,
                  u"The Kestrine parts database is not available.\n\nCould not start iSQL: "
                  u"/nonexistent/kestrine-home does not exist");
        EXPECT_EQ(dialogs.messages[0].caption, u"Kestrine Parts");
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    }
    EXPECT_TRUE(dialogs.partsDialogs.empty());
}

}  // namespace
}  // namespace kes
