// The page dialogs, laid out in dialog units of the dialog font. Each control's objectName is its
// control id so tests can find it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "app/dialogs.h"
#include "document/project.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace kes {

// Converts dialog units to pixels with the dialog's font.
QRect DialogRect(const QWidget& dialog, int x, int y, int width, int height);

// Open Page's list of pages; also the list of all page windows, under its own caption.
class OpenPageDialog : public QDialog {
    Q_OBJECT
  public:
    OpenPageDialog(const std::vector<std::u16string>& lines, QWidget* parent,
                   const QString& caption = QStringLiteral("Open Schematic Page"), int row = 0);
    int chosenLine() const { return chosen_; }

  private:
    void Open();
    QListWidget* list_;
    int chosen_ = -1;
};

class PagePropertiesDialog : public QDialog {
    Q_OBJECT
  public:
    // Refusals are told through messages.
    PagePropertiesDialog(const std::u16string& name, Dialogs& messages, QWidget* parent);
    std::u16string name() const { return name_; }

  private:
    void Confirm();
    Dialogs& messages_;
    QLineEdit* edit_;
    std::u16string name_;
};

// The object dialog: places or edits one component or label.
class ObjectDialog : public QDialog {
    Q_OBJECT
  public:
    // link: the part link of a component being edited, shown with Choose... and Clear.
    ObjectDialog(const SchematicObject& record, bool placing, Dialogs& messages, QWidget* parent,
                 const ObjectDialogLink* link = nullptr);
    const SchematicObject& record() const { return record_; }
    // The link as Choose... and Clear left it.
    const ObjectDialogLink& link() const { return link_; }

  private:
    void Confirm();
    void ChoosePart();
    void ClearPart();
    Dialogs& messages_;
    SchematicObject record_;
    bool placing_;
    ObjectDialogLink link_;
    QLabel* part_ = nullptr;
    QComboBox* symbols_;
    QLineEdit* reference_;
    QLineEdit* value_;
};

}  // namespace kes
