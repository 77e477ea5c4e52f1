// kestrine: the schematic editor.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "qt/app_icon.h"
#include "qt/main_window.h"
#include "qt/qt_dialogs.h"
#include "qt/text.h"

namespace {

// While the window system is being reached, its complaints are held back: if it cannot be
// reached at all, one line says so and start-up fails as any failed start-up does.
QStringList heldMessages;

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "kestrine: cannot start: no usable display (set DISPLAY or "
                     "WAYLAND_DISPLAY, or choose a platform with -platform)\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages.append(text);
}

}  // namespace

int main(int argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    for (const QString& text : heldMessages) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    heldMessages.clear();

    QApplication::setApplicationName(QStringLiteral("Kestrine"));
    QApplication::setWindowIcon(kes::AppIcon());
    try {
        // A project file named on the command line (a desktop or file manager passes it) opens
        // at the end of start-up; Qt has taken its own options out already.
        const QStringList arguments = QApplication::arguments();
        const QString file = arguments.size() > 1 ? arguments.at(1) : QString();
        kes::QtDialogs dialogs;
        kes::MainWindow window(dialogs);
        dialogs.SetOwner(&window);
        window.show();
        window.frame().Start(kes::FromQString(file));
        return QApplication::exec();
    } catch (const std::bad_alloc&) {
        return 1;  // the frame's records could not be allocated: start-up failed
    }
}
