// The modeless "Design Check" window: the findings of the last check grouped by severity. It
// shows what the frame's check decided and hands a double-click or Enter on a finding, and its
// closing, to the frame.
#pragma once

#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include "app/frame.h"

namespace kes {

class DesignCheckListWindow : public QWidget, public DesignCheckWindow {
    Q_OBJECT
  public:
    DesignCheckListWindow(Frame& frame, QWidget* owner);

    QTreeWidget* tree() const { return tree_; }
    QLabel* summary() const { return summary_; }

    void ShowListing(const DesignCheckListing& listing) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void GoTo(QTreeWidgetItem* item);  // the item's finding, if it is one

    Frame& frame_;
    QLabel* summary_;
    QTreeWidget* tree_;
};

}  // namespace kes
