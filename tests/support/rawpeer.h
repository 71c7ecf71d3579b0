// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

#include "support/rawconnection.h"

class TForm1;

// A peer speaking the wire to a window in this process: a RawConnection's connecting and waits,
// the connection then held by a QTcpSocket so that a test can also end it the ways Qt does.
class RawPeer {
public:
    // Connects to a window's listening port and waits until the window has accepted.
    bool connectTo(const TForm1& window, const QHostAddress& address = QHostAddress::LocalHost);
    // Connects from `from` (any 127.x.y.z is this computer too) and waits only for the
    // connection to be made, whatever the window then does with it.
    bool connectFrom(const QHostAddress& from, quint16 port);
    // Drops the connection as a computer that crashed and came back would: nothing is sent, and
    // what comes later is answered with a reset. Needs the right to repair TCP (root).
    bool vanish();
    // Waits until the other side has closed this connection.
    bool closedByOtherSide();
    void send(const QByteArray& bytes);
    // A chat line or a name as the wire carries it.
    void sendText(const QString& text) { send(Windows1251(text)); }
    // Waits until `count` bytes in all have arrived, then hands out all that has.
    QByteArray receive(qsizetype count);
    // Waits until all that has arrived satisfies `enough`, then hands it out.
    QByteArray receiveUntil(const std::function<bool(const QByteArray&)>& enough);
    // All that has arrived so far, after letting events run for a moment.
    QByteArray receivedSoFar();

    QTcpSocket socket;

private:
    bool take(const QHostAddress& to, quint16 port, const QHostAddress& from);

    QByteArray received_;
};

// A peer that listens on one address of this computer: the connection it accepts becomes
// `peer`'s socket.
class PeerListener : public QTcpServer {
public:
    explicit PeerListener(RawPeer& peer, const QHostAddress& address = QHostAddress::LocalHost,
                          quint16 port = 0);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    RawPeer& peer_;
};
