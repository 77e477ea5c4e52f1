/*
 * Builds the Qt dialogs over the parts database: a table model that the core fills, a dialog that
 * lists every part or searches them, and a dialog that lists the part library's tables. The core's
 * FillPartsList and SearchParts refill the model through BeginRows, Rows and EndRows, and report
 * through SetStatus, whose signal the dialog's status label follows. PartsDialog reads the chosen
 * row back out of the model on Pick and ends with kPartsDialogPlaced, while its Close or Cancel
 * button ends with 1. PartLibraryDialog is itself the port that FillPartLibraryList clears and
 * appends to, and it refills the list after each table it opens.
 */
#include "qt/parts_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include "qt/dialogs.h"
#include "qt/text.h"

namespace kes {
namespace {

// autoDefault is off, so a button never becomes the default just by taking the focus; only a
// button made with isDefault true answers Enter as the default.
QPushButton* Button(QWidget* parent, const char* id, const QString& text, bool isDefault) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setDefault(isDefault);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// ---- the model ---------------------------------------------------------------------------------

int PartsTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has children, so any valid parent gets no rows,
    // and the count is whatever the core has appended to rows_.
    return parent.isValid() ? 0 : rows_.Count();
}

int PartsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kPartsColumnCount;
}

// Each cell is converted from rows_ when the view asks for it, so no QString copy of the result is
// kept; any other role gets an empty QVariant, which the view treats as its default.
QVariant PartsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return ToQString(rows_.Field(index.row(), index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        // Every column reads from the left, the numeric ones too: a category id or a pin count
        // is looked up like the texts beside it, not summed.
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

// Only horizontal display headers come from kPartsColumns, and the bounds check keeps a stray
// section from indexing past the array; everything else goes to the base class.
QVariant PartsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kPartsColumnCount) {
        return ToQString(kPartsColumns[size_t(section)].header);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The reset begins before rows_ is cleared so the view never reads rows that are already gone;
// EndRows has to follow once the core has appended, or the view stays in the middle of a reset.
void PartsTableModel::BeginRows() {
    beginResetModel();
    rows_.Clear();
}

void PartsTableModel::EndRows() {
    endResetModel();
}

// The text is kept for status() and emitted, so the dialog's label, which is connected in the
// constructor, shows it.
void PartsTableModel::SetStatus(std::u16string_view text) {
    status_ = ToQString(text);
    emit statusChanged(status_);
}

// ---- the parts list and the find dialog
// ----------------------------------------------------------

PartsDialog::PartsDialog(PartsDb& db, bool find, QWidget* parent, PartsDialogUse use)
    : QDialog(parent), db_(db), use_(use) {
    setObjectName(find ? QStringLiteral("3001") : QStringLiteral("3000"));
    // Choose wins over find, so a find dialog opened for choosing is titled as a chooser.
    setWindowTitle(use == PartsDialogUse::Choose ? QStringLiteral("Choose Kestrine Part")
                   : find                        ? QStringLiteral("Find Kestrine Part")
                                                 : QStringLiteral("Kestrine Parts"));
    setSizeGripEnabled(true);
    // Only the size of the scaled rectangle is used; the find dialog gets 30 more units of height
    // for its search row.
    resize(DialogRect(*this, 0, 0, 620, find ? 360 : 330).size());

    auto* layout = new QGridLayout(this);
    // A zero-size rectangle at 8,8 gives just the scaled offset, which is used for the left and
    // right margins and for the top and bottom margins.
    const QRect margin = DialogRect(*this, 8, 8, 0, 0);
    layout->setContentsMargins(margin.x(), margin.y(), margin.x(), margin.y());
    int row = 0;
    // The search row exists only in find mode; otherwise search_ stays null, which keyPressEvent
    // checks before asking for its focus.
    if (find) {
        auto* label = new QLabel(QStringLiteral("Search:"), this);
        search_ = new QLineEdit(this);
        search_->setObjectName(QStringLiteral("3102"));
        search_->setMaxLength(int(kSearchTextUnits));
        label->setBuddy(search_);
        auto* findButton = Button(this, "3103", QStringLiteral("Find"), false);
        auto* top = new QHBoxLayout;
        top->addWidget(label);
        top->addWidget(search_, 1);
        top->addWidget(findButton);
        // The search row spans both grid columns, above the table.
        layout->addLayout(top, row++, 0, 1, 2);
        // Find runs the search straight away with the box's current text.
        connect(findButton, &QPushButton::clicked, this, &PartsDialog::Search);
    }
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("3100"));
    view_->setModel(&model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setShowGrid(true);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels, so rows follow the system font and not a fixed
    // size.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Widths come from the same kPartsColumns table as the headers, so columns and titles stay
    // matched.
    for (int c = 0; c < kPartsColumnCount; ++c) {
        view_->setColumnWidth(c, kPartsColumns[size_t(c)].width);
    }
    layout->addWidget(view_, row++, 0, 1, 2);
    // row has already moved past the table, so row - 1 is the table's row; its stretch gives the
    // table all the extra height when the dialog is resized.
    layout->setRowStretch(row - 1, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("3101"));
    status_->setTextFormat(Qt::PlainText);  // a database error's text, never markup
    // The button that Enter stands for is the default one.
    auto* close =
        Button(this, "1",
               use == PartsDialogUse::Choose ? QStringLiteral("Cancel") : QStringLiteral("Close"),
               use == PartsDialogUse::Browse);
    auto* buttons = new QHBoxLayout;
    // Picking exists only when placing or choosing, and a double-click on a row also picks, so in
    // Browse a double-click does nothing.
    if (use != PartsDialogUse::Browse) {
        auto* pick = use == PartsDialogUse::Place
                         ? Button(this, "3107", QStringLiteral("Place"), true)
                         : Button(this, "3108", QStringLiteral("OK"), true);
        buttons->addWidget(pick);
        connect(pick, &QPushButton::clicked, this, &PartsDialog::Pick);
        connect(view_, &QTableView::doubleClicked, this, &PartsDialog::Pick);
    }
    buttons->addWidget(close);
    // The status label takes the stretching left column and the buttons sit on the right, on the
    // same row.
    layout->addWidget(status_, row, 0);
    layout->addLayout(buttons, row, 1);
    layout->setColumnStretch(0, 1);
    connect(&model_, &PartsTableModel::statusChanged, status_, &QLabel::setText);
    // Close and Cancel both end the dialog with result 1, which is never kPartsDialogPlaced.
    connect(close, &QPushButton::clicked, this, [this] { done(1); });

    // The find dialog opens empty with a hint, so nothing is queried until a search; the plain
    // list is filled at once with an empty filter.
    if (find) {
        status_->setText(ToQString(kFindHint));
        search_->setFocus();
    } else {
        FillPartsList(&db_, model_, "");
    }
}

// The core runs the search and refills model_ through its port, which resets the view and sets the
// status.
void PartsDialog::Search() {
    SearchParts(&db_, model_, FromQString(search_->text()));
}

// The row check covers a selection that outlasts a refill with fewer rows; only when it passes
// does picked_ receive the row and the dialog end with kPartsDialogPlaced.
void PartsDialog::Pick() {
    const auto selected = view_->selectionModel()->selectedRows();
    if (selected.isEmpty() || selected.first().row() >= model_.rows().Count()) {
        status_->setText(QStringLiteral("Select a part first."));
        return;
    }
    picked_ = PartsRowAt(model_.rows(), selected.first().row());
    done(kPartsDialogPlaced);
}

void PartsDialog::keyPressEvent(QKeyEvent* event) {
    // Enter reaches the dialog from the search box and the list, which leave it to their window.
    // A button with the focus stands for itself, as a pressed button does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Other keys, and Enter with any modifier besides the keypad's own, get QDialog's handling;
    // ignoring the keypad modifier makes keypad Enter behave like Return.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // A focused button is clicked as if pressed, so Enter on Close closes even when a pick button
    // is the default.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
        return;
    }
    // Which action Enter takes is PartsDialogEnterAction's choice, from whether the dialog picks
    // at all and whether the search box has the focus.
    switch (PartsDialogEnterAction(use_ != PartsDialogUse::Browse,
                                   search_ != nullptr && search_->hasFocus())) {
        case PartsDialogEnter::Search:
            Search();
            return;
        case PartsDialogEnter::Pick:
            Pick();
            return;
        case PartsDialogEnter::Close:
            done(1);
            return;
    }
}

// ---- the part library tables -------------------------------------------------------------------

PartLibraryDialog::PartLibraryDialog(PartsDb& db, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), db_(db), dialogs_(dialogs) {
    setObjectName(QStringLiteral("3002"));
    setWindowTitle(QStringLiteral("Select Part Library"));
    // The size is fixed, so the absolute geometries set below stay valid.
    setFixedSize(DialogRect(*this, 0, 0, 470, 300).size());

    auto* label = new QLabel(QStringLiteral("Part library:"), this);
    label->setGeometry(DialogRect(*this, 8, 11, 62, 12));
    auto* libraries = new QComboBox(this);
    libraries->setObjectName(QStringLiteral("3104"));
    libraries->setGeometry(DialogRect(*this, 74, 8, 260, 14));
    // The combo box offers a single library, and it is selected.
    libraries->addItem(QStringLiteral("Kestrine Parts Library"));
    libraries->setCurrentIndex(0);

    // The table starts with no rows and three columns; AddRow appends the rows.
    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(QStringLiteral("3105"));
    list_->setGeometry(DialogRect(*this, 8, 36, 454, 220));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are read-only: the list only shows the core's table names, purposes and counts.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("Table"), QStringLiteral("Purpose"), QStringLiteral("Rows")});
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The three widths add up to 440 of the table's 454 units of width.
    list_->setColumnWidth(0, 115);
    list_->setColumnWidth(1, 270);
    list_->setColumnWidth(2, 55);
    connect(list_, &QTableWidget::cellDoubleClicked, this, &PartLibraryDialog::OpenSelected);

    auto* open = Button(this, "3106", QStringLiteral("Open Selected"), false);
    open->setGeometry(DialogRect(*this, 282, 268, 90, 22));
    auto* close = Button(this, "1", QStringLiteral("Close"), true);
    close->setGeometry(DialogRect(*this, 380, 268, 82, 22));
    connect(open, &QPushButton::clicked, this, &PartLibraryDialog::OpenSelected);
    connect(close, &QPushButton::clicked, this, [this] { done(1); });

    // A failed read still leaves a usable dialog with whatever rows were added; the failure is
    // reported once, as an error message.
    if (!FillPartLibraryList(&db_, *this)) {
        dialogs_.ShowMessage(
            OkMessage(kLibraryReadFailure, u"Kestrine Parts Library", MessageIcon::Error));
    }
}

void PartLibraryDialog::Clear() {
    // Setting the count to 0 removes every row together with the items the table owns.
    list_->setRowCount(0);
}

// Each row is appended after the last one, and the table takes ownership of its three new items;
// the result is always true.
bool PartLibraryDialog::AddRow(std::u16string_view name, std::u16string_view purpose,
                               std::u16string_view count) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    list_->setItem(row, 0, new QTableWidgetItem(ToQString(name)));
    list_->setItem(row, 1, new QTableWidgetItem(ToQString(purpose)));
    list_->setItem(row, 2, new QTableWidgetItem(ToQString(count)));
    return true;
}

void PartLibraryDialog::OpenSelected() {
    const auto selected = list_->selectionModel()->selectedRows();
    // With nothing selected the row is -1, and OpenSelectedLibraryTable turns that into the
    // NoSelection action.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    const LibraryOpening opening = OpenSelectedLibraryTable(row, &db_);
    switch (opening.action) {
        case LibraryOpening::NoSelection:
        case LibraryOpening::ShowPurpose:
            dialogs_.ShowMessage(
                OkMessage(opening.message, u"Kestrine Parts Library", MessageIcon::Information));
            return;
        // After a table proves unavailable, the list is read again so that it shows the library's
        // current state.
        case LibraryOpening::NotAvailable:
            dialogs_.ShowMessage(OkMessage(opening.message, u"Kestrine Parts", MessageIcon::Error));
            FillPartLibraryList(&db_, *this);
            return;
        case LibraryOpening::OpenPartsList:
            // The parts list runs to its end before the refill below, so the counts include any
            // changes made in it.
            dialogs_.RunPartsList(db_, nullptr);
            FillPartLibraryList(&db_, *this);  // the counts as they are now; a failure says nothing
            return;
    }
}

}  // namespace kes
