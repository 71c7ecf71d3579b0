#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <limits>

class QTcpSocket;
class ServerSocket;

// One connection a ServerSocket accepted. Its notifications reach the window through the
// ServerSocket's signals, also while a handler of this connection sits in a modal box (reads
// then nest inside it). It is deleted later, after its clientDisconnect; a nested event loop may
// do that while an earlier handler still runs, so handlers hold it through a QPointer.
class ServerClientSocket : public QObject {
    Q_OBJECT

public:
    ~ServerClientSocket() override;

    // Dotted IPv4 address of the peer; still known after the connection has ended.
    QString remoteAddress() const { return address_; }
    // The bytes waiting now, at most `maxBytes` of them; empty when none.
    QByteArray receiveText(qint64 maxBytes = std::numeric_limits<qint64>::max());
    // Bytes the window has received but not handled yet.
    QByteArray& pending() { return pending_; }
    // Queues every byte in order; throws Error when the connection can take no more.
    void sendText(const QByteArray& text);

private:
    friend class ServerSocket;

    ServerClientSocket(QTcpSocket* socket, ServerSocket* server);

    void noteError(QAbstractSocket::SocketError error);
    void postRead();
    void deliverRead();
    void postFinish();
    void finish();
    // Stops reporting anything and closes once queued bytes are out.
    void detach();

    QPointer<ServerSocket> server_;
    QPointer<QTcpSocket> socket_;
    QString address_;
    QByteArray pending_;
    int watch_ = -1;
    int errorNumber_ = 0;
    bool readPosted_ = false;
    bool finished_ = false;
};
