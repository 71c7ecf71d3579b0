#include "platform/serverclientsocket.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>

#include <cerrno>

#include "platform/error.h"
#include "platform/messagebox.h"
#include "platform/serversocket.h"
#include "platform/socketerror.h"

// Qt's own signals only record and post: handlers may open modal boxes or close endpoints, which
// must not happen while Qt is still inside the socket's code.
ServerClientSocket::ServerClientSocket(QTcpSocket* socket, ServerSocket* server)
    : QObject(server)
    , server_(server)
    , socket_(socket)
    , address_(DottedAddress(socket->peerAddress()))
    , watch_(WatchSocket(socket->socketDescriptor())) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QIODevice::readyRead, this, &ServerClientSocket::postRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &ServerClientSocket::noteError);
    connect(socket, &QAbstractSocket::disconnected, this, &ServerClientSocket::postFinish);
    if (socket->state() != QAbstractSocket::ConnectedState)
        postFinish();
}

ServerClientSocket::~ServerClientSocket() {
    if (server_)
        server_->connections_.removeOne(this);
    detach();
}

QByteArray ServerClientSocket::receiveText(qint64 maxBytes) {
    return socket_ ? socket_->read(std::min(maxBytes, socket_->bytesAvailable())) : QByteArray();
}

void ServerClientSocket::sendText(const QByteArray& text) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        throw Error(SocketErrorMessage(ENOTCONN, QStringLiteral("send")));
    if (socket_->write(text) != text.size())
        throw Error(
            SocketErrorMessage(SocketErrorNumber(socket_->error()), QStringLiteral("send")));
    // Out now, not after whatever the event loop does first: paints would delay the peer.
    socket_->flush();
}

void ServerClientSocket::noteError(QAbstractSocket::SocketError error) {
    if (errorNumber_ != 0)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError && !EndedByReset(watch_))
        return;
    errorNumber_ = SocketErrorNumber(error);
}

void ServerClientSocket::postRead() {
    if (readPosted_)
        return;
    readPosted_ = true;
    QMetaObject::invokeMethod(this, &ServerClientSocket::deliverRead, Qt::QueuedConnection);
}

// Not held back while an earlier handler sits in a box: the window handles what arrives at once.
// Every emit may run a nested loop that ends or deletes this connection.
void ServerClientSocket::deliverRead() {
    readPosted_ = false;
    if (!finished_ && socket_ && server_ && socket_->bytesAvailable() > 0)
        Guarded([this] { server_->reportRead(this); });
}

void ServerClientSocket::postFinish() {
    EndWatch(watch_);
    QMetaObject::invokeMethod(this, &ServerClientSocket::finish, Qt::QueuedConnection);
}

void ServerClientSocket::finish() {
    if (finished_)
        return;
    const QPointer<ServerClientSocket> self(this);
    if (socket_ && socket_->bytesAvailable() > 0 && server_) {
        // Bytes that came with the close still go to the window before it hears of the end.
        Guarded([this] { server_->reportRead(this); });
        if (!self || finished_)
            return;
    }
    finished_ = true;
    if (errorNumber_ != 0) {
        ShowErrorBox(AsyncSocketErrorMessage(errorNumber_));
        if (!self)
            return;
    }
    if (server_)
        server_->reportGone(this);
    if (self)
        deleteLater();
}

void ServerClientSocket::detach() {
    finished_ = true;
    EndWatch(watch_);
    if (!socket_)
        return;
    QTcpSocket* const socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    CloseAfterFlush(socket);
}
