#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "platform/connection.h"

class QHostInfo;
class QTcpSocket;

// The outgoing endpoint: at most one connection, to the set host and port.
//
// Notifications, per outcome of open():
//   host text not found          error(Lookup), then disconnected()
//   connect refused/unreachable  error(Connect) only
//   connection made              connected(), then read() for each message
//   peer closes                  disconnected() only
//   reset or failure             error(General), then disconnected()
// The end comes after every message received before it. A code still non-zero after error()
// returns goes to the error box. Notifications come also while a handler sits in a modal box, so a
// handler that goes on after a box must not assume the connection it started with is still there.
class ClientSocket : public QObject {
    Q_OBJECT

public:
    enum class ErrorEvent { General, Connect, Lookup };
    Q_ENUM(ErrorEvent)

    explicit ClientSocket(quint16 port, QObject* parent = nullptr);
    ~ClientSocket() override;

    void setPort(quint16 port) { port_ = port; }
    void setHost(const QString& host) { host_ = host; }
    QString host() const { return host_; }
    // How the connection cuts its bytes into messages; by default whatever has arrived.
    void setSplitter(Connection::Splitter splitter) { splitter_ = std::move(splitter); }

    // Starts resolving and connecting, replacing an attempt still under way; nothing when
    // connected.
    void open();
    // Ends the connection: disconnected() comes before this returns. Nothing unless active.
    void close();
    // From connected() until the end of the connection is being handled.
    bool isActive() const { return active_; }
    // The connection while there is one.
    Connection* connection() const { return connection_; }

    // Queues every byte in order; without a connection the text goes nowhere.
    void send(const QByteArray& text);

    // Dotted IPv4 address of the peer of the last connection made.
    QString remoteAddress() const { return address_; }
    // Reverse lookup of the peer; `done` gets the name, or "" when there is none, and is not
    // called once the connection or `context` is gone.
    void lookupPeerName(QObject* context, std::function<void(QString name)> done);

signals:
    void connected();
    void disconnected();
    void read(const QByteArray& message);
    void error(ClientSocket::ErrorEvent kind, int& errorCode);

private:
    void resolved(const QHostInfo& info);
    void noteAttemptError(QAbstractSocket::SocketError error);
    void noteAttemptState(QTcpSocket* socket, QAbstractSocket::SocketState state);
    void established(Connection* connection);
    void attemptFailed(QTcpSocket* socket);
    void ended(Connection* connection, int errorNumber);
    // Emits error(), then shows the box for a code left standing; false when this object is gone.
    bool report(ErrorEvent kind, int code);
    void dropAttempt();
    void dropConnection();

    quint16 port_;
    QString host_;
    Connection::Splitter splitter_;
    int attempt_ = 0;
    int lookupId_ = -1;
    // The socket while it connects; the connection once it has.
    QPointer<QTcpSocket> socket_;
    QPointer<Connection> connection_;
    bool active_ = false;
    QString address_;
    int attemptError_ = 0;
};
