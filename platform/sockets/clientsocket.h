// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "platform/sockets/connection.h"

class QHostInfo;
class QTcpSocket;
class QTimer;

// The outgoing endpoint: at most one connection, to the set host and port. Every address the
// host text resolves to is tried, IPv4 or IPv6, until one answers.
//
// Notifications, per outcome of open():
//   host text not found          error(Lookup), then disconnected()
//   no address answers           error(Connect) only
//   connection made              connected(), then read() for each message
//   peer closes                  disconnected() only
//   reset or failure             error(General), then disconnected()
// The end comes after every message received before it. error() carries the errno of the
// failure. Notifications come also while a handler runs a modal loop, so
// a handler that goes on after one must not assume the connection it started with is still there.
class ClientSocket : public QObject {
    Q_OBJECT

public:
    enum class ErrorEvent { General, Connect, Lookup };
    Q_ENUM(ErrorEvent)

    explicit ClientSocket(quint16 port, QObject* parent = nullptr);
    ~ClientSocket() override;

    void setPort(quint16 port) { port_ = port; }
    // The port this copy listens on, 0 while it does not: a call to one of this computer's own
    // addresses at that port would reach this copy itself, so it is refused before it is made
    // (as an address that does not answer).
    void setListeningPort(quint16 port) { listeningPort_ = port; }
    // `addresses`, when given, are the host's already (found on the LAN, say): they are tried in
    // that order and the host text is not resolved.
    void setHost(const QString& host, QList<QHostAddress> addresses = {}) {
        host_ = host;
        knownAddresses_ = std::move(addresses);
    }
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

    // The address of the peer of the last connection made: dotted for IPv4, the usual text for
    // IPv6.
    QString remoteAddress() const { return address_; }
    // Reverse lookup of the peer; `done` gets the name, or "" when there is none, and is not
    // called once the connection or `context` is gone.
    void lookupPeerName(QObject* context, std::function<void(QString name)> done);

signals:
    void connected();
    void disconnected();
    void read(const QByteArray& message);
    void error(ClientSocket::ErrorEvent kind, int errorNumber);

private:
    // A socket connecting to one address of the host, with the first error it reported.
    struct Attempt {
        QPointer<QTcpSocket> socket;
        QHostAddress address;
        int error = 0;
    };

    void resolved(const QHostInfo& info);
    void addressesKnown(QList<QHostAddress> addresses);
    void tryNextAddress();
    QList<Attempt>::iterator findAttempt(const QTcpSocket* socket);
    void noteAttemptError(QTcpSocket* socket, QAbstractSocket::SocketError error);
    void noteAttemptState(QTcpSocket* socket, QAbstractSocket::SocketState state);
    void established(Connection* connection);
    void attemptFailed(QTcpSocket* socket);
    void ended(Connection* connection, int errorNumber);
    // Emits error(); false when this object is gone.
    bool report(ErrorEvent kind, int errorNumber);
    void dropAttempt();
    void dropConnection();

    quint16 port_;
    quint16 listeningPort_ = 0;
    QString host_;
    QList<QHostAddress> knownAddresses_;
    Connection::Splitter splitter_;
    int attempt_ = 0;
    int lookupId_ = -1;
    // The host's addresses not tried yet, in the resolver's order, and the sockets still
    // connecting; the connection once one of them has.
    QList<QHostAddress> untried_;
    QList<Attempt> attempts_;
    QTimer* nextAttempt_;
    QPointer<Connection> connection_;
    bool active_ = false;
    QString address_;
};
