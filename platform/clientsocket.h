#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <limits>

class QHostInfo;
class QTcpSocket;

// The outgoing endpoint: at most one connection, to the set host and port.
//
// Notifications, per outcome of open():
//   host text not found          error(Lookup), then disconnected()
//   connect refused/unreachable  error(Connect) only
//   connection made              connected()
//   peer closes                  disconnected() only
//   reset or failure             error(General/Receive/Send), then disconnected()
// A code still non-zero after error() returns goes to the error box. Notifications come also
// while a handler sits in a modal box (reads then nest inside it), so a handler that goes on
// after a box must not assume the connection it started with is still there.
class ClientSocket : public QObject {
    Q_OBJECT

public:
    enum class ErrorEvent { General, Send, Receive, Connect, Disconnect, Lookup, Accept };
    Q_ENUM(ErrorEvent)

    explicit ClientSocket(quint16 port, QObject* parent = nullptr);
    ~ClientSocket() override;

    void setPort(quint16 port) { port_ = port; }
    quint16 port() const { return port_; }
    void setHost(const QString& host) { host_ = host; }
    QString host() const { return host_; }

    // Starts resolving and connecting, replacing an attempt still under way; nothing when
    // connected.
    void open();
    // Ends the connection: disconnected() comes before this returns. Nothing unless active.
    void close();
    // From connected() until the end of the connection is being handled.
    bool isActive() const { return active_; }

    // The bytes waiting now, at most `maxBytes` of them; empty when none.
    QByteArray receiveText(qint64 maxBytes = std::numeric_limits<qint64>::max());
    // Bytes the window has received but not handled yet; emptied by open().
    QByteArray& pending() { return pending_; }
    // Queues every byte in order; without a connection the text goes nowhere.
    void sendText(const QByteArray& text);

    // Dotted IPv4 address of the peer of the last connection made.
    QString remoteAddress() const { return address_; }
    // Reverse lookup of the peer; `done` gets the name, or "" when there is none, and is not
    // called once the connection or `context` is gone.
    void lookupPeerName(QObject* context, std::function<void(QString name)> done);

signals:
    void connected();
    void disconnected();
    void read();
    void error(ClientSocket::ErrorEvent kind, int& errorCode);

private:
    void resolved(const QHostInfo& info);
    void noteError(QAbstractSocket::SocketError error);
    void noteState(QTcpSocket* socket, QAbstractSocket::SocketState state);
    void established(QTcpSocket* socket);
    void postRead(QTcpSocket* socket);
    void deliverRead(QTcpSocket* socket);
    void ended(QTcpSocket* socket);
    // Emits error(), then shows the box for a code left standing; false when this object is gone.
    bool report(ErrorEvent kind, int code);
    // Forgets the socket of the attempt or connection, and all that was noted about it.
    QTcpSocket* takeSocket();
    void dropAttempt();

    quint16 port_;
    QString host_;
    int attempt_ = 0;
    int lookupId_ = -1;
    QPointer<QTcpSocket> socket_;
    // Qt has reported the connection made; active_ follows once connected() is due.
    bool linked_ = false;
    bool active_ = false;
    int watch_ = -1;
    QString address_;
    QByteArray pending_;
    ErrorEvent errorKind_ = ErrorEvent::General;
    int errorNumber_ = 0;
    bool readPosted_ = false;
};
