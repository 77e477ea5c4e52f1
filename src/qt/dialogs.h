// The page dialogs, laid out in dialog units of the dialog font. Each control's objectName is its
// control id so tests can find it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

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

}  // namespace kes
