#pragma once

#include <QList>
#include <QObject>

class QTcpServer;
class ServerClientSocket;

// The listening endpoint: every local IPv4 address, one port. Accepted connections form a list in
// accept order; their notifications come through this object's signals.
class ServerSocket : public QObject {
    Q_OBJECT

public:
    explicit ServerSocket(quint16 port, QObject* parent = nullptr);
    ~ServerSocket() override;

    // The port bound while listening, otherwise the one asked for.
    quint16 localPort() const;

    // Starts listening at once; throws Error naming the call that failed.
    void open();
    // Stops listening and closes every accepted connection, without notifications.
    void close();
    bool isActive() const;

    int connectionCount() const { return static_cast<int>(connections_.size()); }
    // 0 is the oldest connection still open; nullptr out of range.
    ServerClientSocket* connection(int index) const;

signals:
    void clientConnect(ServerClientSocket* socket);
    void accept(ServerClientSocket* socket);
    void clientRead(ServerClientSocket* socket);
    void clientDisconnect(ServerClientSocket* socket);

private:
    friend class ServerClientSocket;

    void takePending();
    void reportRead(ServerClientSocket* socket);
    void reportGone(ServerClientSocket* socket);
    void dropConnections();

    quint16 port_;
    QTcpServer* server_;
    QList<ServerClientSocket*> connections_;
};
