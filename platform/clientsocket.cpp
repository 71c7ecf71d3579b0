#include "platform/clientsocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <algorithm>

#include "platform/error.h"
#include "platform/messagebox.h"
#include "platform/socketerror.h"

ClientSocket::ClientSocket(quint16 port, QObject* parent)
    : QObject(parent)
    , port_(port) {}

ClientSocket::~ClientSocket() {
    if (lookupId_ != -1)
        QHostInfo::abortHostLookup(lookupId_);
    const bool wasActive = active_;
    if (QTcpSocket* const socket = takeSocket()) {
        if (wasActive)
            CloseAfterFlush(socket);
        else
            socket->abort();
    }
}

void ClientSocket::open() {
    if (active_)
        return;
    dropAttempt();
    pending_.clear();
    address_.clear();
    const int attempt = ++attempt_;
    lookupId_ = QHostInfo::lookupHost(host_, this, [this, attempt](const QHostInfo& info) {
        if (attempt == attempt_)
            resolved(info);
    });
}

void ClientSocket::close() {
    if (!active_)
        return;
    CloseAfterFlush(takeSocket());
    emit disconnected();
}

QByteArray ClientSocket::receiveText(qint64 maxBytes) {
    return active_ && socket_ ? socket_->read(std::min(maxBytes, socket_->bytesAvailable()))
                              : QByteArray();
}

void ClientSocket::sendText(const QByteArray& text) {
    if (!active_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    if (socket_->write(text) != text.size())
        throw Error(
            SocketErrorMessage(SocketErrorNumber(socket_->error()), QStringLiteral("send")));
    // Out now, not after whatever the event loop does first: paints would delay the peer.
    socket_->flush();
}

void ClientSocket::lookupPeerName(QObject* context, std::function<void(QString name)> done) {
    if (!active_ || !socket_ || !done)
        return;
    const QPointer<QTcpSocket> socket = socket_;
    const QPointer<QObject> watcher = context;
    const bool needsContext = context != nullptr;
    const QString address = address_;
    QHostInfo::lookupHost(address, this, [=, this](const QHostInfo& info) {
        if (!socket || socket != socket_ || !active_ || (needsContext && !watcher))
            return;
        // Without a name Qt hands back the address itself.
        const QString name = info.error() == QHostInfo::NoError && info.hostName() != address
                                 ? info.hostName()
                                 : QString();
        Guarded([&] { done(name); });
    });
}

void ClientSocket::resolved(const QHostInfo& info) {
    lookupId_ = -1;
    QHostAddress target;
    if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                target = address;
                break;
            }
        }
    }
    if (target.isNull()) {
        const int attempt = attempt_;
        if (report(ErrorEvent::Lookup, SocketErrorNumber(QAbstractSocket::HostNotFoundError)) &&
            attempt == attempt_)
            Guarded([this] { emit disconnected(); });
        return;
    }
    // Qt's own signals only record and post: handlers may open modal boxes or close the
    // endpoint, which must not happen while Qt is still inside the socket's code.
    auto* const socket = new QTcpSocket(this);
    socket_ = socket;
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QAbstractSocket::errorOccurred, this, &ClientSocket::noteError);
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this, socket](QAbstractSocket::SocketState state) { noteState(socket, state); });
    connect(socket, &QIODevice::readyRead, this, [this, socket] { postRead(socket); });
    socket->connectToHost(target, port_);
}

void ClientSocket::noteError(QAbstractSocket::SocketError error) {
    if (errorNumber_ != 0 || !socket_)
        return;
    if (!linked_) {
        errorKind_ = ErrorEvent::Connect;
    } else if (error == QAbstractSocket::RemoteHostClosedError) {
        if (!EndedByReset(watch_))
            return;
        errorKind_ = ErrorEvent::General;
    } else {
        // Qt keeps unsent bytes queued when a write fails.
        errorKind_ = socket_->bytesToWrite() > 0 ? ErrorEvent::Send : ErrorEvent::Receive;
    }
    errorNumber_ = SocketErrorNumber(error);
}

void ClientSocket::noteState(QTcpSocket* socket, QAbstractSocket::SocketState state) {
    if (socket != socket_)
        return;
    const QPointer<QTcpSocket> guard(socket);
    if (state == QAbstractSocket::ConnectedState && !linked_) {
        linked_ = true;
        watch_ = WatchSocket(socket->socketDescriptor());
        address_ = DottedAddress(socket->peerAddress());
        QMetaObject::invokeMethod(
            this, [this, guard] { established(guard); }, Qt::QueuedConnection);
    } else if (state == QAbstractSocket::UnconnectedState) {
        // Not before here: the watch is read when Qt reports the error.
        EndWatch(watch_);
        QMetaObject::invokeMethod(
            this, [this, guard] { ended(guard); }, Qt::QueuedConnection);
    }
}

void ClientSocket::established(QTcpSocket* socket) {
    if (!socket || socket != socket_)
        return;
    active_ = true;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Guarded([this] { emit connected(); });
}

void ClientSocket::postRead(QTcpSocket* socket) {
    if (socket != socket_ || readPosted_)
        return;
    readPosted_ = true;
    const QPointer<QTcpSocket> guard(socket);
    QMetaObject::invokeMethod(
        this, [this, guard] { deliverRead(guard); }, Qt::QueuedConnection);
}

// Not held back while an earlier handler sits in a box: the window handles what arrives at once.
// Every emit may run a nested loop that ends the connection or deletes this object.
void ClientSocket::deliverRead(QTcpSocket* socket) {
    if (!socket || socket != socket_)
        return;
    readPosted_ = false;
    if (active_ && socket->bytesAvailable() > 0)
        Guarded([this] { emit read(); });
}

void ClientSocket::ended(QTcpSocket* socket) {
    if (!socket || socket != socket_)
        return;
    if (!linked_) {
        const int number = errorNumber_ != 0 ? errorNumber_ : SocketErrorNumber(socket->error());
        takeSocket()->deleteLater();
        report(ErrorEvent::Connect, number);
        return;
    }
    if (active_ && socket->bytesAvailable() > 0) {
        // Bytes that came with the close still go to the window before it hears of the end.
        const QPointer<ClientSocket> self(this);
        const QPointer<QTcpSocket> same(socket);
        Guarded([this] { emit read(); });
        if (!self || !same || same != socket_)
            return;
    }
    const ErrorEvent kind = errorKind_;
    const int number = errorNumber_;
    const bool wasActive = active_;
    takeSocket()->deleteLater();
    const int attempt = attempt_;
    if (number != 0 && (!report(kind, number) || attempt != attempt_))
        return;
    if (wasActive)
        Guarded([this] { emit disconnected(); });
}

bool ClientSocket::report(ErrorEvent kind, int code) {
    const QPointer<ClientSocket> self(this);
    int left = code;
    Guarded([&] { emit error(kind, left); });
    if (left != 0)
        ShowErrorBox(AsyncSocketErrorMessage(left));
    return !self.isNull();
}

QTcpSocket* ClientSocket::takeSocket() {
    EndWatch(watch_);
    QTcpSocket* const socket = socket_;
    socket_ = nullptr;
    linked_ = false;
    active_ = false;
    errorKind_ = ErrorEvent::General;
    errorNumber_ = 0;
    readPosted_ = false;
    if (socket)
        socket->disconnect(this);
    return socket;
}

void ClientSocket::dropAttempt() {
    if (lookupId_ != -1) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (QTcpSocket* const socket = takeSocket()) {
        socket->abort();
        socket->deleteLater();
    }
}
