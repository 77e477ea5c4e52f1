// The page dialogs, laid out in dialog units of the dialog font. Each control's objectName is its
// control id so tests can find it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "document/project.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace kes {

// Converts dialog units to pixels with the dialog's font.
QRect DialogRect(const QWidget& dialog, int x, int y, int width, int height);

class OpenPageDialog : public QDialog {
    Q_OBJECT
  public:
    OpenPageDialog(const std::vector<std::u16string>& lines, QWidget* parent);
    int chosenLine() const { return chosen_; }

  private:
    void Open();
    QListWidget* list_;
    int chosen_ = -1;
};

class PagePropertiesDialog : public QDialog {
    Q_OBJECT
  public:
    PagePropertiesDialog(const std::u16string& name, QWidget* parent);
    std::u16string name() const { return name_; }

  private:
    void Confirm();
    QLineEdit* edit_;
    std::u16string name_;
};

// The object dialog: places or edits one component or label.
class ObjectDialog : public QDialog {
    Q_OBJECT
  public:
    ObjectDialog(const SchematicObject& record, bool placing, QWidget* parent);
    const SchematicObject& record() const { return record_; }

  private:
    void Confirm();
    SchematicObject record_;
    bool placing_;
    QComboBox* symbols_;
    QLineEdit* reference_;
    QLineEdit* value_;
};

}  // namespace kes
