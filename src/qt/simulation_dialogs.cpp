/*
 * Builds the two Simulation dialogs and moves text between their controls and the application's
 * form and model types. The setup dialog shows one tab per analysis, filled from a
 * SimulationSetupForm. On OK it gathers every field into a new form and hands it to ReadSetupForm.
 * It closes only when that accepts the form; otherwise it shows the problem and stays open. The
 * models dialog lists the ComponentModels rows in a table and loads the current row's text into an
 * editor. Keep and Clear ask models to change that row, then refill the table with the same row
 * selected.
 */
#include "qt/simulation_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "qt/text.h"

namespace kes {
namespace {

// Every field is capped at 40 characters.
QLineEdit* Field(QWidget* parent, const char* name, const std::u16string& text) {
    auto* edit = new QLineEdit(ToQString(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(40);
    return edit;
}

QLabel* ProblemLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    // Plain text, so the problem message is shown as written and never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #b01818"));
    return label;
}

}  // namespace

SimulationSetupDialog::SimulationSetupDialog(const SimulationSetupForm& form, QWidget* parent)
    : QDialog(parent), form_(form) {
    setObjectName(QStringLiteral("SimulationSetup"));
    setWindowTitle(QStringLiteral("Simulation Setup"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("analysis"));

    auto* op = new QWidget;
    auto* opLayout = new QVBoxLayout(op);
    auto* opText = new QLabel(
        QStringLiteral("The DC operating point: every net's voltage and every voltage source's "
                       "current with capacitors open and inductors shorted."),
        op);
    opText->setWordWrap(true);
    opLayout->addWidget(opText);
    opLayout->addStretch();
    pages_->addTab(op, QStringLiteral("&Operating Point"));

    auto* tran = new QWidget;
    auto* tranLayout = new QFormLayout(tran);
    tranStep_ = Field(tran, "tranStep", form.tranStep);
    tranStop_ = Field(tran, "tranStop", form.tranStop);
    tranLayout->addRow(QStringLiteral("&Step time:"), tranStep_);
    tranLayout->addRow(QStringLiteral("S&top time:"), tranStop_);
    pages_->addTab(tran, QStringLiteral("&Transient"));

    auto* ac = new QWidget;
    auto* acLayout = new QFormLayout(ac);
    acPoints_ = Field(ac, "acPoints", form.acPoints);
    acStart_ = Field(ac, "acStart", form.acStart);
    acStop_ = Field(ac, "acStop", form.acStop);
    acLayout->addRow(QStringLiteral("&Points per decade:"), acPoints_);
    acLayout->addRow(QStringLiteral("St&art frequency:"), acStart_);
    acLayout->addRow(QStringLiteral("Sto&p frequency:"), acStop_);
    pages_->addTab(ac, QStringLiteral("&AC Sweep"));
    // The tab index is the analysis value itself. The tabs must stay in the enum's order, because
    // Confirm casts the index back.
    pages_->setCurrentIndex(int(form.analysis));

    auto* hint = new QLabel(
        QStringLiteral(
            "Numbers in engineering notation: 1u, 10m, 4.7k, 1Meg (M is mega, m milli)."),
        this);
    hint->setWordWrap(true);
    problem_ = ProblemLabel(this, "problem");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    // OK runs Confirm instead of accept, so a form that does not read stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, &SimulationSetupDialog::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(hint);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    resize(420, 260);
}

void SimulationSetupDialog::Confirm() {
    // Fields on every tab are gathered, not only the current one, so values typed on other tabs
    // survive into form_.
    SimulationSetupForm typed;
    typed.analysis = static_cast<Analysis>(pages_->currentIndex());
    typed.tranStep = FromQString(tranStep_->text());
    typed.tranStop = FromQString(tranStop_->text());
    typed.acPoints = FromQString(acPoints_->text());
    typed.acStart = FromQString(acStart_->text());
    typed.acStop = FromQString(acStop_->text());
    std::u16string problem;
    // form_ changes only after a successful read, so a refused OK leaves form() as it was; on
    // success setup() returns setup_.
    if (!ReadSetupForm(typed, setup_, problem)) {
        problem_->setText(ToQString(problem));
        return;  // stays open with what was typed
    }
    form_ = typed;
    accept();
}

ComponentModelsDialog::ComponentModelsDialog(ComponentModels& models, QWidget* parent)
    : QDialog(parent), models_(models) {
    setObjectName(QStringLiteral("ComponentModels"));
    setWindowTitle(QStringLiteral("Manage Component Models"));
    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(QStringLiteral("components"));
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("Reference"), QStringLiteral("Symbol"), QStringLiteral("Model")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read-only table: model text is edited only in the editor below it.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("modelText"));
    editor_->setPlaceholderText(
        QStringLiteral("The default model. Type one .model card or one .subckt ... .ends block."));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    editor_->setFont(mono);
    reason_ = ProblemLabel(this, "reason");

    auto* keep = new QPushButton(QStringLiteral("&Keep Model"), this);
    keep->setObjectName(QStringLiteral("keep"));
    auto* clear = new QPushButton(QStringLiteral("&Clear (Default)"), this);
    clear->setObjectName(QStringLiteral("clear"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("close"));
    buttons->addButton(keep, QDialogButtonBox::ActionRole);
    buttons->addButton(clear, QDialogButtonBox::ActionRole);
    connect(keep, &QPushButton::clicked, this, &ComponentModelsDialog::Keep);
    connect(clear, &QPushButton::clicked, this, &ComponentModelsDialog::Clear);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Changing rows reloads the editor, so text not yet kept is replaced by the new row's text.
    connect(list_, &QTableWidget::currentCellChanged, this, [this] { Load(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 2);
    layout->addWidget(editor_, 3);
    layout->addWidget(reason_);
    layout->addWidget(buttons);
    resize(620, 520);
    // Selects the first row, if any.
    Fill(0);
}

void ComponentModelsDialog::Fill(int select) {
    const auto& rows = models_.Rows();
    // Blocking signals keeps the rebuild from firing currentCellChanged and reloading the editor
    // midway; Load runs once at the end.
    list_->blockSignals(true);
    list_->setRowCount(int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i);
        list_->setItem(r, 0, new QTableWidgetItem(ToQString(rows[i].reference)));
        list_->setItem(r, 1, new QTableWidgetItem(ToQString(rows[i].symbol)));
        list_->setItem(r, 2, new QTableWidgetItem(ToQString(rows[i].model)));
    }
    list_->resizeColumnsToContents();
    list_->blockSignals(false);
    // The wanted row is clamped to the rows that exist. For example, select 5 with 3 rows gives
    // row 2. With no rows there is no current cell and Load empties the editor.
    if (!rows.empty()) {
        list_->setCurrentCell(std::clamp(select, 0, int(rows.size()) - 1), 0);
    }
    // Called directly because setCurrentCell emits nothing when the current cell does not change.
    Load();
}

void ComponentModelsDialog::Load() {
    const int row = list_->currentRow();
    // No current row leaves the editor empty. Any earlier reason is cleared either way.
    editor_->setPlainText(row < 0 ? QString() : ToQString(models_.Text(size_t(row))));
    reason_->clear();
}

void ComponentModelsDialog::Keep() {
    const int row = list_->currentRow();
    if (row < 0) {
        return;
    }
    std::u16string reason;
    // On refusal the table is not refilled and the editor keeps its text.
    if (!models_.Keep(size_t(row), FromQString(editor_->toPlainText()), reason)) {
        reason_->setText(ToQString(reason));  // the text stays in the editor to be mended
        return;
    }
    // Fill ends in Load, which clears reason_, so the reason is set only after it.
    Fill(row);
    reason_->setText(ToQString(reason));  // kept, with what the simulator says of it
}

void ComponentModelsDialog::Clear() {
    const int row = list_->currentRow();
    if (row >= 0) {
        // Refilling reloads the row's text and clears any shown reason.
        models_.Clear(size_t(row));
        Fill(row);
    }
}

}  // namespace kes
