#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include "app/unit1.h"

class ModalWatcher;

// A window on a port the system picks, as every test window is.
std::unique_ptr<TForm1> TestWindow();

// Presses "Connect" on `from` and confirms `host` in the dialog, the attempt going to `port`.
void PressConnect(TForm1& from, ModalWatcher& watcher, const QString& host, quint16 port);

// Two windows, the first connected out to the second over loopback, as two players would be
// after one of them pressed "Connect" and typed `host`.
struct LinkedWindows {
    explicit LinkedWindows(ModalWatcher& watcher,
                           const QString& host = QStringLiteral("127.0.0.1"));
    // True once both sides hold the connection and show their status texts.
    bool linked() const;

    std::unique_ptr<TForm1> connecting;
    std::unique_ptr<TForm1> accepting;
};

// A peer speaking the wire protocol from a plain socket, byte by byte.
class RawPeer {
public:
    // Connects to a window's listening port and waits until the window has accepted.
    bool connectTo(const TForm1& window, const QHostAddress& address = QHostAddress::LocalHost);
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

// Types into a widget as a person would, also letters that Latin-1 lacks.
void Type(QWidget* widget, const QString& text);
// Types a chat line into the window's entry and presses Enter.
void Say(const TForm1& window, const QString& text);

// What a window's controls show, by name.
QStringList MoveList(const TForm1& window);
QStringList ChatLines(const TForm1& window);
