#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include "platform/connection.h"

class QTcpServer;

// The listening endpoint: every local address, IPv4 and IPv6, one port. Accepted connections form a
// list in accept order; what happens on them comes through this object's signals.
class ServerSocket : public QObject {
    Q_OBJECT

public:
    explicit ServerSocket(quint16 port, QObject* parent = nullptr);
    ~ServerSocket() override;

    // How every accepted connection cuts its bytes into messages; by default a message is
    // whatever has arrived.
    void setSplitter(Connection::Splitter splitter) { splitter_ = std::move(splitter); }

    // The port bound while listening, otherwise the one asked for.
    quint16 localPort() const;

    // Starts listening at once; throws Error naming the call that failed.
    void open();
    // Stops listening and closes every accepted connection, without notifications.
    void close();
    bool isActive() const;

    int connectionCount() const { return static_cast<int>(connections_.size()); }
    // 0 is the oldest connection still listed; nullptr out of range.
    Connection* connection(int index) const;

signals:
    // A new connection, already listed: clientConnect, then accept.
    void clientConnect(Connection* connection);
    void accept(Connection* connection);
    void clientRead(Connection* connection, const QByteArray& message);
    // After every message it brought; the connection has left the list, and a reset or failure
    // has been shown in the error box. The connection is deleted later.
    void clientDisconnect(Connection* connection);

private:
    void takePending();
    void ended(Connection* connection, int errorNumber);
    void dropConnections();

    quint16 port_;
    QTcpServer* server_;
    Connection::Splitter splitter_;
    QList<Connection*> connections_;
};
