// kestrine: the schematic editor.
#include <QApplication>

#include <new>

#include "qt/app_icon.h"
#include "qt/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrine"));
    QApplication::setWindowIcon(kes::AppIcon());
    try {
        kes::MainWindow window;
        window.show();
        window.frame().Start();
        return QApplication::exec();
    } catch (const std::bad_alloc&) {
        return 1;  // the frame's records could not be allocated: start-up failed
    }
}
