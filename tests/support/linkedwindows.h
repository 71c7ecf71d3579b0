#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpSocket>

#include <memory>

#include "app/unit1.h"

class ModalWatcher;

// A window on a port the system picks, as every test window is.
std::unique_ptr<TForm1> TestWindow();

// Presses "Connect" on `from` and confirms `host` in the dialog, the attempt going to `port`.
void PressConnect(TForm1& from, ModalWatcher& watcher, const QString& host, quint16 port);

// Two windows, the first connected out to the second over loopback, as two players would be
// after one of them pressed "Connect".
struct LinkedWindows {
    explicit LinkedWindows(ModalWatcher& watcher);
    // True once both sides hold the connection and show their status texts.
    bool linked() const;

    std::unique_ptr<TForm1> connecting;
    std::unique_ptr<TForm1> accepting;
};

// A peer speaking the wire protocol from a plain socket, byte by byte.
class RawPeer {
public:
    // Connects to a window's listening port and waits until the window has accepted.
    bool connectTo(const TForm1& window);
    // Connects from `from` (any 127.x.y.z is this computer too) and waits only for the
    // connection to be made, whatever the window then does with it.
    bool connectFrom(const QHostAddress& from, quint16 port);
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

// What a window's controls show, by name.
QStringList MoveList(const TForm1& window);
QStringList ChatLines(const TForm1& window);
