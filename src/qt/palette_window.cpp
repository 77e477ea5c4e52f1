/*
 * Builds the floating palette window and its icons, and turns picks in its list into frame calls.
 * Icons are drawn once per resolution and kept in a static map. A click passes the row to the
 * frame's ActivatePaletteItem; when that returns true, an application-wide event filter waits for
 * the next key or button press, and until then each activation of the palette sends the keys back
 * to the active page. The close box and Esc only hide the window and then run the visibility
 * callback.
 */
#include "qt/palette_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <map>

#include "app/palette.h"
#include "qt/dialogs.h"
#include "qt/qpainter_surface.h"
#include "qt/text.h"

namespace kes {

const QList<QIcon>& PaletteIcons(int dpi) {
    // Kept for the whole run; the returned references stay valid because map nodes do not move
    // when others are inserted.
    static std::map<int, QList<QIcon>> built;
    auto it = built.find(dpi);
    if (it != built.end()) {
        return it->second;
    }
    const IconSize size = PaletteIconSize(dpi);
    QList<QIcon> icons;
    for (int i = 0; i < kPaletteItemCount; ++i) {
        // An alpha format, so the cleared pixels below become transparent.
        QImage image(size.width, size.height, QImage::Format_ARGB32);
        {
            QPainter painter(&image);
            QPainterSurface surface(painter, size.width, size.height);
            DrawPaletteIcon(surface, i, dpi);
        }
        // White is the mask colour: the ground shows through.
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Only the colour bits are compared, whatever the alpha; an exact white becomes 0,
                // a fully transparent pixel.
                if ((row[x] & 0xFFFFFFu) == 0xFFFFFFu) {
                    row[x] = 0;
                }
            }
        }
        icons.append(QIcon(QPixmap::fromImage(image)));
    }
    return built.emplace(dpi, std::move(icons)).first->second;
}

PaletteWindow::PaletteWindow(Frame& frame, std::function<void()> visibilityChanged, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowSystemMenuHint),
      frame_(frame),
      visibilityChanged_(std::move(visibilityChanged)) {
    setObjectName(QStringLiteral("3013"));
    setWindowTitle(QStringLiteral("Parts Palette"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window has a fixed size, so the list's geometry below never has to follow a resize.
    setFixedSize(DialogRect(*this, 0, 0, 258, 342).size());

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("3147"));
    hint_->setGeometry(DialogRect(*this, 8, 8, 242, 24));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("3148"));
    list_->setAccessibleName(QStringLiteral("Parts and drawing tools"));
    list_->setGeometry(DialogRect(*this, 8, 36, 242, 298));
    list_->setViewMode(QListView::IconMode);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setWrapping(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setGridSize(DialogRect(*this, 0, 0, 76, 58).size());
    const int dpi = logicalDpiX();
    const IconSize size = PaletteIconSize(dpi);
    list_->setIconSize(QSize(size.width, size.height));
    const QList<QIcon>& icons = PaletteIcons(dpi);
    for (int i = 0; i < kPaletteItemCount; ++i) {
        // icons.value gives an empty icon for any index the list lacks.
        list_->addItem(new QListWidgetItem(icons.value(i), ToQString(PaletteItemLabel(i))));
    }
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A click's result decides whether the keys return to the page; a pick by the keyboard
        // does not.
        SetKeysToPage(frame_.ActivatePaletteItem(list_->row(item)));
    });

    // As created: no page yet, so the list waits disabled with its hint.
    SetList(false, kPaletteHintDisabled);
}

void PaletteWindow::SetList(bool enabled, std::u16string_view hint) {
    list_->setEnabled(enabled);
    // Windows line breaks in the hint become single newlines, so the label shows one break for
    // each.
    hint_->setText(ToQString(hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

int PaletteWindow::Selection() const {
    const auto selected = list_->selectedItems();
    // Minus one when nothing is selected, and the keyboard pick passes that on to the frame.
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

void PaletteWindow::SetSelection(int index) {
    // Neither the current item nor the scroll position moves: only the selection shows.
    list_->clearSelection();
    // item gives null for an index out of range, including -1, so such an index just clears the
    // selection.
    if (QListWidgetItem* item = list_->item(index)) {
        item->setSelected(true);
    }
}

void PaletteWindow::HideByUser() {
    hide();
    visibilityChanged_();
}

void PaletteWindow::SetKeysToPage(bool on) {
    // Setting the same state twice would install the application filter twice; the early return
    // keeps one.
    if (on == keysToPage_) {
        return;
    }
    keysToPage_ = on;
    // Meanwhile every key and button press of the application is watched: the first one is the
    // user acting again, on the page or here.
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool PaletteWindow::event(QEvent* event) {
    // The state outlives this activation: it ends only at the next key or button press.
    if (event->type() == QEvent::WindowActivate && keysToPage_) {
        frame_.FocusActivePage();
    }
    return QWidget::event(event);
}

void PaletteWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive, so the frame can show it again.
    event->ignore();  // hidden, never destroyed before the main window
    HideByUser();
}

void PaletteWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        HideByUser();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PaletteWindow::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the press before its target does, wherever it lands; the state ends but the
    // event still goes on.
    if (keysToPage_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
        SetKeysToPage(false);
    }
    // Return, Enter and Space pick the selected row and are consumed; Esc hides the palette.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            frame_.ActivatePaletteItem(Selection());
            return true;
        }
        if (key == Qt::Key_Escape) {
            HideByUser();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kes
