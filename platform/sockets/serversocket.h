// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "platform/sockets/admission.h"
#include "platform/sockets/connection.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

// The listening endpoint: every local address, IPv4 and IPv6, one port. Accepted connections form a
// list in accept order; what happens on them comes through this object's signals.
class ServerSocket : public QObject {
    Q_OBJECT

public:
    struct Newcomer {
        QHostAddress peer;
        // When it was accepted, in milliseconds of the monotonic clock.
        qint64 arrived = 0;
    };
    using Admitter = std::function<Verdict(const Newcomer& newcomer)>;

    explicit ServerSocket(quint16 port, QObject* parent = nullptr);
    ~ServerSocket() override;

    // How every accepted connection cuts its bytes into messages; by default a message is
    // whatever has arrived.
    void setSplitter(Connection::Splitter splitter) { splitter_ = std::move(splitter); }
    // Who may come in; by default everyone is taken. Past the most connections this endpoint
    // holds, or when descriptors run short, a connection is refused before it is asked.
    void setAdmission(Admitter admitter) { admitter_ = std::move(admitter); }

    // The port bound while listening, otherwise the one asked for.
    quint16 localPort() const;

    // Starts listening at once; throws SocketFailure naming the call that failed.
    void open();
    // Stops listening and closes every accepted connection, without notifications.
    void close();
    bool isActive() const;

    int connectionCount() const { return static_cast<int>(connections_.size()); }
    // 0 is the oldest connection still listed; nullptr out of range.
    Connection* connection(int index) const;
    // Closes a listed connection without notifications.
    void drop(Connection* connection);

signals:
    // A new connection, already listed: clientConnect, then accept.
    void clientConnect(Connection* connection);
    void accept(Connection* connection);
    void clientRead(Connection* connection, const QByteArray& message);
    // A reset or failure, its errno, ended a connection, still listed, and no failed send has
    // told of it already.
    void clientError(Connection* connection, int errorNumber);
    // After every message it brought, and after clientError() when it failed; the connection has
    // left the list, and is deleted later.
    void clientDisconnect(Connection* connection);

private:
    struct Held {
        QTcpSocket* socket;
        Newcomer newcomer;
    };

    // Pauses accepting for a while.
    void pauseAccepting();
    void waitForDescriptors();
    void takePending();
    Verdict admit(const Newcomer& newcomer) const;
    // Lists a new connection and tells of it; false when this endpoint went in a handler.
    bool list(QTcpSocket* socket);
    // Asks again about the connections held aside.
    void askHeld();
    void ended(Connection* connection, int errorNumber);
    // Closes listed and held connections without notifications.
    void dropConnections();

    quint16 port_;
    QTcpServer* server_;
    Connection::Splitter splitter_;
    Admitter admitter_;
    QList<Connection*> connections_;
    QList<Held> held_;
    QTimer* askAgain_;
    bool asking_ = false;
    bool paused_ = false;
    bool waiting_ = false;
    // Whether the log has told of the descriptors running short since the last accept.
    bool shortLogged_ = false;
};
