// The floating parts palette: a tool window beside the main window with the 35 drawn icons. It
// shows what the frame decides and hands every pick to it.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <functional>

#include "app/frame.h"

namespace kes {

class PaletteWindow : public QWidget {
    Q_OBJECT
  public:
    // visibilityChanged runs after the palette was hidden by its close box or Esc.
    PaletteWindow(Frame& frame, std::function<void()> visibilityChanged, QWidget* owner);

    QListWidget* list() const { return list_; }
    QLabel* hint() const { return hint_; }

    bool ListEnabled() const { return list_->isEnabled(); }
    void SetList(bool enabled, std::u16string_view hint);
    int Selection() const;
    void SetSelection(int index);

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void HideByUser();
    void SetKeysToPage(bool on);

    Frame& frame_;
    std::function<void()> visibilityChanged_;
    QLabel* hint_;
    QListWidget* list_;
    // A click picked an item for the page, and the user has pressed no key or button since.
    // Meanwhile an activation of the palette is the window system acting on that click late
    // (a window manager focuses on the press, and its focus may reach the program after the
    // pick asked to activate the page, once or twice), so the keys go straight back to the page.
    bool keysToPage_ = false;
};

// The palette's icons at a resolution, drawn once per run and kept: white made transparent.
const QList<QIcon>& PaletteIcons(int dpi);

}  // namespace kes
