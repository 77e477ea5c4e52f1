// The parts dialogs on Qt: the parts list, the find dialog and the part library tables. The rules
// (statements, limits, conversions, counts) are the core's; these only show them.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include "app/dialogs.h"
#include "partsdb/parts_browser.h"

class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;

namespace kes {

// The parts list's rows, appended to as the engine delivers them: no cell objects, no second
// copy of the result.
class PartsTableModel : public QAbstractTableModel, public PartsListPort {
    Q_OBJECT
  public:
    explicit PartsTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void BeginRows() override;
    PartsRows& Rows() override { return rows_; }
    bool TakesMoreRows() const override { return true; }
    void EndRows() override;
    void SetStatus(std::u16string_view text) override;

    const PartsRows& rows() const { return rows_; }
    QString status() const { return status_; }

  signals:
    void statusChanged(const QString& text);

  private:
    PartsRows rows_;
    QString status_;
};

// What a parts dialog is opened for: looking only, placing a part (a Place button) or choosing
// the part of a link (an OK button).
enum class PartsDialogUse { Browse, Place, Choose };

// The list of all parts (find: false) or the find dialog (find: true). Place, OK, Enter and a
// double-click on a row (when placing or choosing) close it with kPartsDialogPlaced and the row
// in picked().
class PartsDialog : public QDialog {
    Q_OBJECT
  public:
    PartsDialog(PartsDb& db, bool find, QWidget* parent,
                PartsDialogUse use = PartsDialogUse::Browse);
    PartsTableModel& model() { return model_; }
    QTableView* view() const { return view_; }
    const PartRow& picked() const { return picked_; }
    // Place or OK: the selected row is picked, or the status asks for one.
    void Pick();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Search();

    PartsDb& db_;
    PartsTableModel model_;
    QTableView* view_;
    QLabel* status_;
    QLineEdit* search_ = nullptr;
    PartsDialogUse use_;
    PartRow picked_;
};

class PartLibraryDialog : public QDialog, public PartLibraryListPort {
    Q_OBJECT
  public:
    // dialogs shows the messages and runs the parts list that the dialog opens.
    PartLibraryDialog(PartsDb& db, Dialogs& dialogs, QWidget* parent);
    QTableWidget* list() const { return list_; }
    void OpenSelected();

    void Clear() override;
    bool AddRow(std::u16string_view name, std::u16string_view purpose,
                std::u16string_view count) override;

  private:
    PartsDb& db_;
    Dialogs& dialogs_;
    QTableWidget* list_;
};

}  // namespace kes
