// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

class TForm1;

// A peer speaking the wire protocol from a plain socket, byte by byte.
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
    // Waits until `count` bytes in all have arrived, then hands out all that has.
    QByteArray receive(qsizetype count);
    // All that has arrived so far, after letting events run for a moment.
    QByteArray receivedSoFar();

    QTcpSocket socket;

private:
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
