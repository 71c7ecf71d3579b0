/*
 * Takes an outgoing connection through its stages: a host lookup, a connecting socket, then a
 * Connection that takes the socket over and delivers its messages. open() starts the lookup,
 * resolved() the socket, and noteAttemptState() hands it on or posts the failure. Results are
 * announced from later turns of the event loop, so callbacks compare what they were given with
 * attempt_, socket_ or connection_ and drop out when it is no longer current. State is changed
 * before a signal goes out, because a handler may reopen, close or delete the endpoint.
 */
#include "platform/clientsocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

#include "platform/error.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "platform/socketerror.h"

ClientSocket::ClientSocket(quint16 port, QObject* parent)
    : QObject(parent)
    , port_(port)
    , splitter_(&Connection::TakeEverything) {}

ClientSocket::~ClientSocket() {
    dropAttempt();
    dropConnection();
}

void ClientSocket::open() {
    if (active_)
        return;
    // Not active can still mean a lookup, a connecting socket, or a connection whose established()
    // is queued; each is dropped before starting over.
    dropAttempt();
    dropConnection();
    address_.clear();
    const int attempt = ++attempt_;
    // The captured number goes stale with the next open(), so a result of a replaced lookup is
    // ignored.
    lookupId_ = QHostInfo::lookupHost(host_, this, [this, attempt](const QHostInfo& info) {
        if (attempt == attempt_)
            resolved(info);
    });
}

void ClientSocket::close() {
    if (!active_)
        return;
    // This cuts the connection's signals to this object, so ended() does not run as well and
    // disconnected() comes once, from here.
    dropConnection();
    emit disconnected();
}

void ClientSocket::send(const QByteArray& text) {
    // An ending connection tells of itself through error() and disconnected().
    if (active_ && connection_ && !connection_->hasEnded())
        connection_->send(text);
}

void ClientSocket::lookupPeerName(QObject* context, std::function<void(QString name)> done) {
    if (!active_ || !connection_ || !done)
        return;
    const QPointer<Connection> connection = connection_;
    const QPointer<QObject> watcher = context;
    // A null watcher alone could mean that no context was given or that it has been destroyed;
    // this flag tells the two apart.
    const bool needsContext = context != nullptr;
    const QString address = address_;
    QHostInfo::lookupHost(address, this, [=, this](const QHostInfo& info) {
        if (!connection || connection != connection_ || !active_ || (needsContext && !watcher))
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
        // The first IPv4 address is taken; a host with IPv6 addresses alone is reported as not
        // found.
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                target = address;
                break;
            }
        }
    }
    if (target.isNull()) {
        // A handler of error() may call open() or delete this object. report() is tested first, so
        // attempt_ is not read from a deleted object, and a newer attempt gets no disconnected()
        // meant for this one.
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
    attemptError_ = 0;
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QAbstractSocket::errorOccurred, this, &ClientSocket::noteAttemptError);
    connect(
        socket, &QAbstractSocket::stateChanged, this,
        [this, socket](QAbstractSocket::SocketState state) { noteAttemptState(socket, state); });
    socket->connectToHost(target, port_);
}

void ClientSocket::noteAttemptError(QAbstractSocket::SocketError error) {
    if (attemptError_ == 0)
        attemptError_ = SocketErrorNumber(error);
}

void ClientSocket::noteAttemptState(QTcpSocket* socket, QAbstractSocket::SocketState state) {
    if (socket != socket_)
        return;
    if (state == QAbstractSocket::ConnectedState) {
        // From here on the connection has the socket, so that no byte goes unseen.
        socket->disconnect(this);
        socket_ = nullptr;
        auto* const connection = new Connection(socket, splitter_, this);
        connection_ = connection;
        address_ = connection->remoteAddress();
        connect(connection, &Connection::message, this,
                [this](const QByteArray& message) { emit read(message); });
        connect(connection, &Connection::ended, this,
                [this, connection](int errorNumber) { ended(connection, errorNumber); });
        QMetaObject::invokeMethod(
            this, [this, connection] { established(connection); }, Qt::QueuedConnection);
    } else if (state == QAbstractSocket::UnconnectedState) {
        // The socket may be deleted before the posted call runs; the guard is then null and
        // attemptFailed() returns.
        const QPointer<QTcpSocket> guard(socket);
        QMetaObject::invokeMethod(
            this, [this, guard] { attemptFailed(guard); }, Qt::QueuedConnection);
    }
}

void ClientSocket::established(Connection* connection) {
    if (connection != connection_ || !connection_)
        return;
    active_ = true;
    Guarded([this] { emit connected(); });
}

void ClientSocket::attemptFailed(QTcpSocket* socket) {
    if (!socket || socket != socket_)
        return;
    // Read before dropAttempt() lets go of the socket.
    const int number = attemptError_ != 0 ? attemptError_ : SocketErrorNumber(socket->error());
    dropAttempt();
    report(ErrorEvent::Connect, number);
}

void ClientSocket::ended(Connection* connection, int errorNumber) {
    if (connection != connection_)
        return;
    // False when the end comes before established() has run: connected() was not emitted, so
    // disconnected() is left out too.
    const bool wasActive = active_;
    active_ = false;
    connection_ = nullptr;
    connection->deleteLater();
    const int attempt = attempt_;
    if (errorNumber != 0 && (!report(ErrorEvent::General, errorNumber) || attempt != attempt_))
        return;
    if (wasActive)
        Guarded([this] { emit disconnected(); });
}

bool ClientSocket::report(ErrorEvent kind, int code) {
    const QPointer<ClientSocket> self(this);
    // Handlers get this by reference; one that sets it to 0 keeps the box from showing.
    int left = code;
    Guarded([&] { emit error(kind, left); });
    if (left != 0)
        ShowErrorBox(AsyncSocketErrorMessage(left));
    return !self.isNull();
}

void ClientSocket::dropAttempt() {
    if (lookupId_ != -1) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (QTcpSocket* const socket = socket_) {
        // Forgotten and disconnected first, as abort() changes the state and would otherwise come
        // back through noteAttemptState().
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void ClientSocket::dropConnection() {
    active_ = false;
    if (Connection* const connection = connection_) {
        connection_ = nullptr;
        connection->disconnect(this);
        connection->close();
        connection->deleteLater();
    }
}
