#include "platform/serverclientsocket.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <cerrno>
#include <utility>

#include "platform/error.h"
#include "platform/messagebox.h"
#include "platform/serversocket.h"
#include "platform/socketerror.h"

namespace {

QString DottedAddress(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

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

QByteArray ServerClientSocket::receiveText() {
    return socket_ ? socket_->readAll() : QByteArray();
}

void ServerClientSocket::sendText(const QByteArray& text) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        throw Error(SocketErrorMessage(ENOTCONN, QStringLiteral("send")));
    if (socket_->write(text) != text.size())
        throw Error(
            SocketErrorMessage(SocketErrorNumber(socket_->error()), QStringLiteral("send")));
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

void ServerClientSocket::deliverRead() {
    readPosted_ = false;
    if (finished_ || !socket_ || !server_)
        return;
    if (busy_) {
        // A handler sits in a modal box: tell it about these bytes once it has returned.
        readAgain_ = true;
        return;
    }
    if (socket_->bytesAvailable() == 0)
        return;
    if (runHandler([this] { server_->reportRead(this); }))
        resume();
}

void ServerClientSocket::postFinish() {
    EndWatch(watch_);
    if (finishPosted_)
        return;
    finishPosted_ = true;
    QMetaObject::invokeMethod(this, &ServerClientSocket::finish, Qt::QueuedConnection);
}

void ServerClientSocket::finish() {
    if (finished_)
        return;
    if (busy_) {
        finishWaiting_ = true;
        return;
    }
    if (socket_ && socket_->bytesAvailable() > 0 && server_) {
        // Bytes that came with the close still go to the window before it hears of the end.
        if (!runHandler([this] { server_->reportRead(this); }) || finished_)
            return;
    }
    finished_ = true;
    const QPointer<ServerClientSocket> self(this);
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

bool ServerClientSocket::runHandler(const std::function<void()>& handler) {
    const QPointer<ServerClientSocket> self(this);
    busy_ = true;
    Guarded(handler);
    if (!self)
        return false;
    busy_ = false;
    return true;
}

void ServerClientSocket::resume() {
    if (std::exchange(finishWaiting_, false))
        finish();
    else if (std::exchange(readAgain_, false) && socket_ && socket_->bytesAvailable() > 0)
        postRead();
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
