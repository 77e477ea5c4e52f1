// Answering the modal dialogs that the editor runs in their own event loops.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kes::test {

// Hands the next modal dialog to handle as soon as it is up. A loaded machine can take seconds to
// show a file dialog, so the wait is long.
inline void OnNextModal(std::function<void(QWidget*)> handle, int attempts = 3000) {
    QTimer::singleShot(10, [handle, attempts] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            handle(w);
        } else if (attempts > 0) {
            OnNextModal(handle, attempts - 1);
        }
    });
}

// Chooses path in the next file dialog.
inline void ChooseFile(const std::string& path) {
    OnNextModal([=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

}  // namespace kes::test
