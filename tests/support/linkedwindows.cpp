#include "support/linkedwindows.h"

#include <QPushButton>
#include <QTest>

#include "platform/clientsocket.h"
#include "platform/linesbox.h"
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

bool RawPeer::connectTo(const TForm1& window) {
    const int before = window.serverSocket()->connectionCount();
    socket.connectToHost(QHostAddress::LocalHost, window.serverSocket()->localPort());
    return socket.waitForConnected(5000) &&
           QTest::qWaitFor([&] { return window.serverSocket()->connectionCount() == before + 1; },
                           5000);
}

bool RawPeer::connectFrom(const QHostAddress& from, quint16 port) {
    if (!socket.bind(from))
        return false;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

bool RawPeer::closedByOtherSide() {
    return QTest::qWaitFor(
        [this] {
            received_ += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
}

void RawPeer::send(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
}

QByteArray RawPeer::receive(qsizetype count) {
    // Short of `count` after the wait, the caller's comparison shows what did arrive.
    [[maybe_unused]] const bool complete = QTest::qWaitFor(
        [&] {
            received_ += socket.readAll();
            return received_.size() >= count;
        },
        5000);
    return received_;
}

QByteArray RawPeer::receivedSoFar() {
    QTest::qWait(50);
    received_ += socket.readAll();
    return received_;
}

QStringList MoveList(const TForm1& window) {
    return window.findChild<LinesBox*>(QStringLiteral("RichEdit1"))->lines();
}

QStringList ChatLines(const TForm1& window) {
    return window.findChild<LinesBox*>(QStringLiteral("memo1"))->lines();
}
