#include <QApplication>
#include <QIcon>

#include "app/unit1.h"
#include "platform/openfiles.h"

int main(int argc, char* argv[]) {
    RaiseOpenFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlinor"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tavlinor-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    // Lets the desktop match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tavlinor.Tavlinor"));
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
