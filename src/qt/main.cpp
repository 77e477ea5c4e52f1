// kestrine: the schematic editor.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "qt/app_icon.h"
#include "qt/main_window.h"
#include "qt/qt_dialogs.h"
#include "qt/recovery_timer.h"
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
    // The command line is read before the window system is reached: --help, --version and a
    // wrong call answer without a display.
    const kes::EditorCommandLine line = kes::ParseEditorCommandLine(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (line.action) {
        case kes::EditorCommandLine::Action::Help:
            std::fputs(kes::EditorHelpText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case kes::EditorCommandLine::Action::Version:
            std::printf("kestrine %s\n", KESTRINE_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case kes::EditorCommandLine::Action::Usage:
            std::fprintf(stderr, "kestrine: %s\n%s", line.error.c_str(), kes::kEditorUsage);
            return 2;
        case kes::EditorCommandLine::Action::Run:
            break;
    }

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
        // at the end of start-up.
        const QString file = QString::fromLocal8Bit(line.file);
        kes::QtDialogs dialogs;
        kes::RecoveryTimer recovery;  // outlives the window, which deletes its copies last
        kes::MainWindow window(dialogs);
        dialogs.SetOwner(&window);
        recovery.Attach(window.frame());
        window.show();
        window.frame().Start(kes::FromQString(file));
        return QApplication::exec();
    } catch (const std::bad_alloc&) {
        return 1;  // the frame's records could not be allocated: start-up failed
    }
}
