// SPDX-License-Identifier: MIT
#include <QApplication>

#include <optional>

#include "app/commandline.h"
#include "app/firstframe.h"
#include "app/unit1.h"
#include "app/windowicon.h"
#include "platform/base/errorreport.h"
#include "platform/base/nosettings.h"
#include "platform/base/painttransport.h"
#include "platform/base/termination.h"
#include "platform/sockets/openfiles.h"
#include "platform/widgets/messagebox.h"
#include "router/homerouter.h"

int main(int argc, char* argv[]) {
    // Before Qt, which would need a display and take its own options.
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    RaiseOpenFileLimit();
    KeepNoSettings();
    PreferPlainPaintTransport();
    QApplication app(argc, argv);
    if (const std::optional<int> status = RefuseLeftOver(argc, argv))
        return *status;
    QApplication::setApplicationName(QStringLiteral("Tavlinor"));
    QApplication::setWindowIcon(WindowIcon());
    // Lets the desktop match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tavlinor.Tavlinor"));
    QuitOnTermination();
    SetErrorReport(&ShowErrorBox);
    // Looked for once the window is on the screen, on a thread of its own; it outlives the window,
    // so that the port it forwards is withdrawn only once nobody can answer on it.
    std::optional<HomeRouter> router;
    TForm1 Form1;
    AfterFirstFrame(Form1, [&] { Form1.useRouter(&router.emplace(TavlinorPort)); });
    Form1.show();
    return app.exec();
}
