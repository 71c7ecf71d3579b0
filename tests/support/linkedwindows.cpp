#include "support/linkedwindows.h"

#include <QPushButton>
#include <QTest>

#include "platform/clientsocket.h"
#include "platform/linelist.h"
#include "platform/serversocket.h"
#include "support/modalwatcher.h"

std::unique_ptr<TForm1> TestWindow() {
    return std::make_unique<TForm1>(0, 0);
}

void PressConnect(TForm1& from, ModalWatcher& watcher, const QString& host, quint16 port) {
    from.clientSocket()->setPort(port);
    watcher.onNextDialog([host](QDialog* d) { ModalWatcher::TypeAndConfirm(d, host); });
    from.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
}

LinkedWindows::LinkedWindows(ModalWatcher& watcher)
    : connecting(TestWindow())
    , accepting(TestWindow()) {
    PressConnect(*connecting, watcher, QStringLiteral("127.0.0.1"),
                 accepting->serverSocket()->localPort());
}

bool LinkedWindows::linked() const {
    return QTest::qWaitFor(
        [this] {
            return connecting->clientSocket()->isActive() &&
                   connecting->StatusText().startsWith(QStringLiteral("Connected to: ")) &&
                   accepting->serverSocket()->connectionCount() == 1;
        },
        10000);
}

QStringList MoveList(const TForm1& window) {
    return window.findChild<LineList*>(QStringLiteral("RichEdit1"))->lines();
}

QStringList ChatLines(const TForm1& window) {
    return window.findChild<LineList*>(QStringLiteral("memo1"))->lines();
}
