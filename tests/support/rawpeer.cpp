// SPDX-License-Identifier: MIT
#include "support/rawpeer.h"

#include <QHostAddress>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "app/unit1.h"
#include "link/link.h"
#include "platform/sockets/serversocket.h"

bool RawPeer::connectTo(const TForm1& window, const QHostAddress& address) {
    const int before = window.link()->server()->connectionCount();
    socket.connectToHost(address, window.link()->server()->localPort());
    return socket.waitForConnected(5000) &&
           QTest::qWaitFor([&] { return window.link()->server()->connectionCount() == before + 1; },
                           5000);
}

bool RawPeer::connectFrom(const QHostAddress& from, quint16 port) {
    if (!socket.bind(from))
        return false;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

bool RawPeer::vanish() {
    const int descriptor = static_cast<int>(socket.socketDescriptor());
    const int on = 1;
    if (::setsockopt(descriptor, IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) != 0)
        return false;
    socket.abort();
    return true;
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

PeerListener::PeerListener(RawPeer& peer, const QHostAddress& address, quint16 port)
    : peer_(peer) {
    listen(address, port);
}

void PeerListener::incomingConnection(qintptr descriptor) {
    peer_.socket.setSocketDescriptor(descriptor);
}
