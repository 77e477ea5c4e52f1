// Test main for code that needs a Qt application: runs without a display.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    // A modal dialog that no test answers would block its test for good. One left open for 20
    // seconds is reported and closed, so the test fails with a reason instead of hanging.
    QWidget* lastModal = nullptr;
    int seconds = 0;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        seconds = modal != nullptr && modal == lastModal ? seconds + 1 : 0;
        lastModal = modal;
        if (modal != nullptr && seconds >= 20) {
            QString text;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                text = box->text();
            ADD_FAILURE() << "a modal dialog was left unanswered: "
                          << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\" " << text.toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            seconds = 0;
        }
    });
    watchdog.start(1000);
    return RUN_ALL_TESTS();
}
