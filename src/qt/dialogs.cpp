/*
 * Lays out three modal dialogs in dialog units of their own font and lets each accept only when
 * its check passes. OpenPageDialog returns the chosen row, PagePropertiesDialog returns a page
 * name that CheckPageName accepted, and ObjectDialog edits a copy of one object record through
 * ObjectDialogInit and ObjectDialogConfirm. A component's part link can also be changed through
 * Choose... and Clear. When a check refuses, the text is shown through the Dialogs passed in and
 * the dialog stays open with its fields unchanged.
 */
#include "qt/dialogs.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <QComboBox>

#include "canvas/object_dialog.h"
#include "partsdb/part_placement.h"
#include "platform/platform.h"
#include "qt/text.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

// Default and autoDefault are set together, so Enter presses only the button made default, never
// the one that merely has focus.
QPushButton* Button(QDialog* dialog, const char* id, const QString& text, QRect where,
                    bool isDefault) {
    auto* b = new QPushButton(text, dialog);
    b->setObjectName(id);
    b->setGeometry(where);
    b->setDefault(isDefault);
    b->setAutoDefault(isDefault);
    return b;
}

}  // namespace

// X units are quarters of the average character width and y units are eighths of the line height,
// with integer division. With a width of 7 and a height of 16, x = 146 gives 146 * 7 / 4 = 255 px
// and y = 190 gives 190 * 16 / 8 = 380 px.
QRect DialogRect(const QWidget& dialog, int x, int y, int width, int height) {
    const QFontMetrics m(dialog.font());
    const int cx = m.averageCharWidth(), cy = m.height();
    return QRect(x * cx / 4, y * cy / 8, width * cx / 4, height * cy / 8);
}

OpenPageDialog::OpenPageDialog(const std::vector<std::u16string>& lines, QWidget* parent,
                               const QString& caption, int row)
    : QDialog(parent) {
    setWindowTitle(caption);
    setObjectName(QStringLiteral("3011"));
    // Only the size of a rect at the origin is used, and the dialog cannot be resized.
    setFixedSize(DialogRect(*this, 0, 0, 290, 220).size());
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("3121"));
    list_->setGeometry(DialogRect(*this, 8, 8, 274, 174));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const auto& line : lines) {
        list_->addItem(ToQString(line));
    }
    // The row the caller passes is the line that is current when the dialog opens.
    list_->setCurrentRow(row);
    auto* open = Button(this, "1", tr("Open"), DialogRect(*this, 146, 190, 64, 22), true);
    auto* cancel = Button(this, "2", tr("Cancel"), DialogRect(*this, 218, 190, 64, 22), false);
    connect(open, &QPushButton::clicked, this, &OpenPageDialog::Open);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &OpenPageDialog::Open);
}

void OpenPageDialog::Open() {
    const int row = list_->currentRow();
    // A current row can exist while no item is selected, so both are checked before accepting.
    if (row < 0 || list_->selectedItems().isEmpty()) {
        return;  // nothing chosen: the dialog stays
    }
    // chosen_ stays -1 unless the dialog is accepted here.
    chosen_ = row;
    accept();
}

PagePropertiesDialog::PagePropertiesDialog(const std::u16string& name, Dialogs& messages,
                                           QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setWindowTitle(QStringLiteral("Page Properties"));
    setObjectName(QStringLiteral("3010"));
    setFixedSize(DialogRect(*this, 0, 0, 270, 76).size());
    auto* label = new QLabel(tr("Page name:"), this);
    label->setGeometry(DialogRect(*this, 8, 10, 55, 12));
    edit_ = new QLineEdit(ToQString(name), this);
    edit_->setObjectName(QStringLiteral("3120"));
    edit_->setGeometry(DialogRect(*this, 65, 8, 195, 20));
    edit_->setMaxLength(127);
    label->setBuddy(edit_);
    // Typing replaces the old name rather than adding to it.
    edit_->selectAll();
    edit_->setFocus();
    auto* ok = Button(this, "1", tr("OK"), DialogRect(*this, 124, 44, 64, 22), true);
    auto* cancel = Button(this, "2", tr("Cancel"), DialogRect(*this, 196, 44, 64, 22), false);
    connect(ok, &QPushButton::clicked, this, &PagePropertiesDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PagePropertiesDialog::Confirm() {
    const QString text = edit_->text();
    // The UTF-16 units are copied as they are, so the size counts code units, not characters.
    std::u16string candidate(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<size_t>(text.size()));
    // CheckPageName returns null for an accepted name, otherwise the text explaining the refusal.
    if (const char16_t* problem = CheckPageName(candidate)) {
        messages_.ShowMessage(OkMessage(problem, u"Page Properties", MessageIcon::None));
        return;
    }
    // name_ is set only on acceptance and is otherwise left as it was, empty by default.
    name_ = candidate;
    accept();
}

ObjectDialog::ObjectDialog(const SchematicObject& record, bool placing, Dialogs& messages,
                           QWidget* parent, const ObjectDialogLink* link)
    : QDialog(parent), messages_(messages), record_(record), placing_(placing) {
    // The setup decides the caption, which fields are enabled, the value label and the help text.
    const ObjectDialogSetup setup = ObjectDialogInit(record, placing);
    setObjectName(QStringLiteral("3012"));
    setWindowTitle(ToQString(setup.caption));
    // The part link's line, where there is one, stands between the value and the help.
    const int shift = link != nullptr ? 22 : 0;
    setFixedSize(DialogRect(*this, 0, 0, 280, 146 + shift).size());

    auto* symbolLabel = new QLabel(tr("Symbol:"), this);
    symbolLabel->setGeometry(DialogRect(*this, 8, 10, 50, 12));
    symbols_ = new QComboBox(this);
    symbols_->setObjectName(QStringLiteral("3130"));
    symbols_->setGeometry(DialogRect(*this, 62, 8, 210, 14));
    for (uint32_t s = 0; s < kSymbolCount; ++s) {
        symbols_->addItem(ToQString(SymbolDisplayName(s)));
    }
    // A symbol outside the catalogue leaves no entry selected, so Confirm receives index -1.
    symbols_->setCurrentIndex(record.symbol < kSymbolCount ? int(record.symbol) : -1);
    symbols_->setEnabled(setup.symbolEnabled);

    auto* referenceLabel = new QLabel(tr("Reference:"), this);
    referenceLabel->setGeometry(DialogRect(*this, 8, 30, 50, 12));
    reference_ = new QLineEdit(this);
    reference_->setObjectName(QStringLiteral("3131"));
    reference_->setGeometry(DialogRect(*this, 62, 28, 210, 14));
    reference_->setMaxLength(kDialogReferenceLimit);
    // The fixed field is read up to its terminator or its full capacity, whichever comes first.
    reference_->setText(
        ToQString({record.reference, platform::TextLength(record.reference, kReferenceUnits)}));
    reference_->setEnabled(setup.referenceEnabled);

    auto* valueLabel = new QLabel(ToQString(setup.valueLabel), this);
    valueLabel->setObjectName(QStringLiteral("3133"));
    valueLabel->setGeometry(DialogRect(*this, 8, 50, 50, 12));
    value_ = new QLineEdit(this);
    value_->setObjectName(QStringLiteral("3132"));
    value_->setGeometry(DialogRect(*this, 62, 48, 210, 14));
    value_->setMaxLength(kDialogValueLimit);
    value_->setText(ToQString({record.value, platform::TextLength(record.value, kValueUnits)}));

    if (link != nullptr) {
        // The dialog works on its own copy of the link, which the caller reads back through
        // link().
        link_ = *link;
        part_ = new QLabel(ToQString(ObjectDialogLinkLine(link_.link)), this);
        part_->setObjectName(QStringLiteral("3135"));
        part_->setTextFormat(Qt::PlainText);  // the database's texts, never markup
        part_->setGeometry(DialogRect(*this, 8, 72, 146, 12));
        part_->setToolTip(part_->text());
        auto* choose =
            Button(this, "3136", tr("Choose..."), DialogRect(*this, 158, 68, 58, 18), false);
        auto* clear = Button(this, "3137", tr("Clear"), DialogRect(*this, 220, 68, 52, 18), false);
        // Without a parts database, Choose... stays disabled, and ChoosePart checks for this
        // again.
        choose->setEnabled(link_.db != nullptr);
        connect(choose, &QPushButton::clicked, this, &ObjectDialog::ChoosePart);
        connect(clear, &QPushButton::clicked, this, &ObjectDialog::ClearPart);
    }

    auto* help = new QLabel(ToQString(setup.help), this);
    help->setObjectName(QStringLiteral("3134"));
    help->setWordWrap(true);
    help->setGeometry(DialogRect(*this, 8, 70 + shift, 264, 36));

    auto* ok = Button(this, "1", tr("OK"), DialogRect(*this, 136, 116 + shift, 64, 22), true);
    auto* cancel =
        Button(this, "2", tr("Cancel"), DialogRect(*this, 208, 116 + shift, 64, 22), false);
    connect(ok, &QPushButton::clicked, this, &ObjectDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    (IsKind(record, ObjectKind::Label) ? value_ : reference_)->setFocus();
}

void ObjectDialog::Confirm() {
    // The check works on a copy, so a refusal leaves record_ exactly as it was.
    SchematicObject copy = record_;
    const QString reference = reference_->text(), value = value_->text();
    // The views point into the QStrings above, which live until this call returns.
    if (!ObjectDialogConfirm(
            copy, placing_, symbols_->currentIndex(),
            {reinterpret_cast<const char16_t*>(reference.utf16()), size_t(reference.size())},
            {reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size())})) {
        messages_.ShowMessage(
            OkMessage(kObjectDialogRefusal, u"Kestrine", MessageIcon::Information));
        return;
    }
    record_ = copy;
    accept();
}

void ObjectDialog::ChoosePart() {
    PartRow row;
    // A cancelled chooser, like a missing database, returns quietly without any message.
    if (link_.db == nullptr || !messages_.ChoosePart(*link_.db, row)) {
        return;
    }
    std::u16string refusal;
    // The link line is redrawn only when ObjectDialogChoose accepts the row; a refusal shows its
    // text and keeps the previous link.
    if (!ObjectDialogChoose(link_, row, refusal)) {
        messages_.ShowMessage(OkMessage(refusal, kPartsCaption, MessageIcon::Error));
        return;
    }
    part_->setText(ToQString(ObjectDialogLinkLine(link_.link)));
    part_->setToolTip(part_->text());
}

void ObjectDialog::ClearPart() {
    // The cleared link lives only in link_; the line shows whatever ObjectDialogLinkLine gives for
    // an empty link.
    link_.link.reset();
    part_->setText(ToQString(ObjectDialogLinkLine(link_.link)));
    part_->setToolTip(part_->text());
}

}  // namespace kes
