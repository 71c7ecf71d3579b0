#pragma once

#include <QByteArray>
#include <QTcpSocket>

class TForm1;

// A peer speaking the wire protocol from a plain socket, byte by byte.
class RawPeer {
public:
    // Connects to a window's listening port and waits until the window has accepted.
    bool connectTo(const TForm1& window);
    void send(const QByteArray& bytes);
    // Waits until `count` bytes in all have arrived, then hands out all that has.
    QByteArray receive(qsizetype count);
    // All that has arrived so far, after letting events run for a moment.
    QByteArray receivedSoFar();

    QTcpSocket socket;

private:
    QByteArray received_;
};
