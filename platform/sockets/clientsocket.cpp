// SPDX-License-Identifier: MIT
#include "platform/sockets/clientsocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/base/handlers.h"
#include "platform/base/netlog.h"
#include "platform/base/visibletext.h"
#include "platform/sockets/ownaddress.h"
#include "platform/sockets/socketerror.h"

namespace {

// How long an address may take to answer before the next one is tried beside it: well above a
// LAN's round trip, short enough that a player hardly notices.
constexpr std::chrono::milliseconds AttemptDelay{250};

// Drops a socket that never became a connection, without a word from it to `owner`.
void Discard(QTcpSocket* socket, const QObject* owner) {
    // Disconnected before abort(), which changes the state at once: noteAttemptState would
    // otherwise queue an attemptFailed for a socket given up on purpose.
    socket->disconnect(owner);
    socket->abort();
    socket->deleteLater();
}

QString AddressList(const QList<QHostAddress>& addresses) {
    QStringList texts;
    for (const QHostAddress& address : addresses)
        texts << address.toString();
    return texts.join(QStringLiteral(", "));
}

} // namespace

ClientSocket::ClientSocket(quint16 port, QObject* parent)
    : QObject(parent)
    , port_(port)
    , splitter_(&Connection::TakeEverything)
    , nextAttempt_(new QTimer(this)) {
    // One shot per address: tryNextAddress starts it again only while untried addresses remain, so
    // it falls silent after the last one.
    nextAttempt_->setSingleShot(true);
    nextAttempt_->setInterval(AttemptDelay);
    connect(nextAttempt_, &QTimer::timeout, this, &ClientSocket::tryNextAddress);
}

// Ends through dropConnection, not close(), so that no handler hears disconnected() from an object
// being destroyed.
ClientSocket::~ClientSocket() {
    dropAttempt();
    dropConnection();
}

void ClientSocket::open() {
    if (active_)
        return;
    // active_ turns true only in established(), so a connection already made but not yet announced
    // can still stand here; it is dropped along with the sockets still connecting.
    dropAttempt();
    dropConnection();
    address_.clear();
    // Numbers this call. An answer carries the number it was asked under and is ignored once
    // attempt_ has moved on: after a second open() the first one's answer still says 1 while
    // attempt_ is 2.
    const int attempt = ++attempt_;
    if (!knownAddresses_.isEmpty()) {
        qCDebug(lcNet).noquote() << "calling" << VisibleText(host_) << "port" << port_
                                 << "at the addresses found on the LAN:"
                                 << AddressList(knownAddresses_);
        // Told as a lookup would tell: after open() has returned.
        QMetaObject::invokeMethod(
            this,
            [this, attempt, addresses = knownAddresses_] {
                if (attempt == attempt_)
                    addressesKnown(addresses);
            },
            Qt::QueuedConnection);
        return;
    }
    qCDebug(lcNet).noquote() << "calling" << VisibleText(host_) << "port" << port_;
    lookupId_ = QHostInfo::lookupHost(host_, this, [this, attempt](const QHostInfo& info) {
        if (attempt == attempt_)
            resolved(info);
    });
}

void ClientSocket::close() {
    if (!active_)
        return;
    // Clears active_ and connection_ before the signal, so a handler of disconnected() may call
    // open() again at once.
    dropConnection();
    emit disconnected();
}

void ClientSocket::lookupPeerName(QObject* context, std::function<void(QString name)> done) {
    if (!active_ || !connection_ || !done)
        return;
    // Connection and address are fixed now, since both members may belong to a newer connection by
    // the time the name arrives.
    const QPointer<Connection> connection = connection_;
    const QPointer<QObject> watcher = context;
    // A null watcher alone could mean either that no context was given or that it has died; only
    // the second must stop the answer.
    const bool needsContext = context != nullptr;
    const QString address = address_;
    // The id of this lookup is not kept, so dropAttempt does not abort it; the test below is what
    // discards a late answer.
    QHostInfo::lookupHost(address, this, [=, this](const QHostInfo& info) {
        if (!connection || connection != connection_ || !active_ || (needsContext && !watcher))
            return;
        // Without a name Qt hands back the address itself.
        const QString name = info.error() == QHostInfo::NoError && info.hostName() != address
                                 ? info.hostName()
                                 : QString();
        qCDebug(lcNet).noquote() << "name of" << address << "looked up:"
                                 << (name.isEmpty() ? QStringLiteral("none") : VisibleText(name));
        Guarded([&] { done(name); });
    });
}

void ClientSocket::resolved(const QHostInfo& info) {
    // The lookup is over, so dropAttempt must find no id left to abort.
    lookupId_ = -1;
    if (info.error() == QHostInfo::NoError)
        qCDebug(lcNet).noquote() << "looked up" << VisibleText(host_) << "->"
                                 << AddressList(info.addresses());
    else
        qCDebug(lcNet).noquote() << "looked up" << VisibleText(host_)
                                 << "failed:" << VisibleText(info.errorString());
    // A failed lookup goes on as an empty list, which ends as a Lookup error.
    addressesKnown(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
}

void ClientSocket::addressesKnown(QList<QHostAddress> addresses) {
    if (port_ == listeningPort_ && listeningPort_ != 0) {
        const QList<QHostAddress> own = QNetworkInterface::allAddresses();
        // Counted before the removal, to tell "only own addresses" from "none found": two found
        // and both removed gives a Connect error alone, none found gives a Lookup error and then
        // disconnected().
        const qsizetype found = addresses.size();
        addresses.removeIf([&](const QHostAddress& address) {
            if (!IsThisComputer(address, own))
                return false;
            qCDebug(lcNet).noquote() << "not calling" << PeerText(address.toString(), port_)
                                     << "- this computer's own address";
            return true;
        });
        if (found > 0 && addresses.isEmpty()) {
            report(ErrorEvent::Connect, SocketErrorNumber(QAbstractSocket::ConnectionRefusedError));
            return;
        }
    }
    untried_ = std::move(addresses);
    if (untried_.isEmpty()) {
        // Read before the report, because an error handler may call open(); disconnected() would
        // then seem to speak of the new call.
        const int attempt = attempt_;
        if (report(ErrorEvent::Lookup, SocketErrorNumber(QAbstractSocket::HostNotFoundError)) &&
            attempt == attempt_)
            Guarded([this] { emit disconnected(); });
        return;
    }
    tryNextAddress();
}

// The addresses go in the resolver's order. One that has not answered within AttemptDelay is
// joined by the next, so that an address whose packets vanish costs a moment, not the minutes
// the system waits; the first connection made wins.
void ClientSocket::tryNextAddress() {
    // Also reached from attemptFailed with the timer still running; left alone, that timeout would
    // start a further address too early.
    nextAttempt_->stop();
    if (untried_.isEmpty())
        return;
    const QHostAddress address = untried_.takeFirst();
    qCDebug(lcNet).noquote() << "trying" << PeerText(address.toString(), port_);
    // Qt's own signals only record and post: handlers may run modal loops or close the
    // endpoint, which must not happen while Qt is still inside the socket's code.
    auto* const socket = new QTcpSocket(this);
    // Listed before connecting, as the slots below find their record by its socket.
    attempts_.append({socket, address, 0});
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(
        socket, &QAbstractSocket::errorOccurred, this,
        [this, socket](QAbstractSocket::SocketError error) { noteAttemptError(socket, error); });
    connect(
        socket, &QAbstractSocket::stateChanged, this,
        [this, socket](QAbstractSocket::SocketState state) { noteAttemptState(socket, state); });
    // With three silent addresses the calls start at 0, 250 and 500 ms. If the first fails at 100
    // ms, the second starts then and the third at 350 ms.
    if (!untried_.isEmpty())
        nextAttempt_->start();
    socket->connectToHost(address, port_);
}

QList<ClientSocket::Attempt>::iterator ClientSocket::findAttempt(const QTcpSocket* socket) {
    // An attempt whose socket was deleted holds null, so a null argument must match nothing.
    return std::find_if(attempts_.begin(), attempts_.end(),
                        [socket](const Attempt& a) { return socket && a.socket == socket; });
}

void ClientSocket::noteAttemptError(QTcpSocket* socket, QAbstractSocket::SocketError error) {
    const auto attempt = findAttempt(socket);
    // Keeps the first error; later ones do not replace it.
    if (attempt != attempts_.end() && attempt->error == 0)
        attempt->error = SocketErrorNumber(error);
}

void ClientSocket::noteAttemptState(QTcpSocket* socket, QAbstractSocket::SocketState state) {
    const auto attempt = findAttempt(socket);
    if (attempt == attempts_.end())
        return;
    if (state == QAbstractSocket::ConnectedState) {
        // From here on the connection has the socket, so that no byte goes unseen; the other
        // addresses are given up before their handshakes can finish.
        attempts_.erase(attempt);
        socket->disconnect(this);
        // The winner had to leave the list first, since every socket still in it is discarded
        // here.
        dropAttempt();
        Connection* const connection = Connection::Make(
            socket, splitter_, this,
            [this](Connection*, const QByteArray& message) { emit read(message); },
            [this](Connection* ending, int errorNumber) { ended(ending, errorNumber); });
        connection_ = connection;
        address_ = connection->remoteAddress();
        qCDebug(lcNet).noquote() << "connected to" << PeerText(address_, connection->peerPort());
        QMetaObject::invokeMethod(
            this, [this, connection] { established(connection); }, Qt::QueuedConnection);
    } else if (state == QAbstractSocket::UnconnectedState) {
        // The socket may be deleted before the queued call runs; the guard is then null and
        // attemptFailed finds no record.
        const QPointer<QTcpSocket> guard(socket);
        QMetaObject::invokeMethod(
            this, [this, guard] { attemptFailed(guard); }, Qt::QueuedConnection);
    }
}

void ClientSocket::established(Connection* connection) {
    // The connection may have ended or been replaced while this call was queued; the pointer is
    // only compared, never followed.
    if (connection != connection_ || !connection_)
        return;
    active_ = true;
    Guarded([this] { emit connected(); });
}

void ClientSocket::attemptFailed(QTcpSocket* socket) {
    const auto attempt = findAttempt(socket);
    if (attempt == attempts_.end())
        return;
    // Taken before erase() invalidates the iterator. When all addresses fail, the number reported
    // is that of the last to fail.
    const int number = attempt->error != 0 ? attempt->error : SocketErrorNumber(socket->error());
    qCDebug(lcNet).noquote() << "calling" << PeerText(attempt->address.toString(), port_)
                             << "failed:" << ErrnoText(number);
    attempts_.erase(attempt);
    Discard(socket, this);
    if (!untried_.isEmpty()) {
        tryNextAddress();
        return;
    }
    // The error line comes once, when no address is left that might still answer.
    if (attempts_.isEmpty())
        report(ErrorEvent::Connect, number);
}

void ClientSocket::ended(Connection* connection, int errorNumber) {
    if (connection != connection_)
        return;
    // A connection that ends before established() has run was never announced, so it gets no
    // disconnected() either.
    const bool wasActive = active_;
    active_ = false;
    connection_ = nullptr;
    connection->deleteLater();
    // An error handler that calls open() changes attempt_, and the old connection's disconnected()
    // is then left out.
    const int attempt = attempt_;
    if (errorNumber != 0 && (!report(ErrorEvent::General, errorNumber) || attempt != attempt_))
        return;
    if (wasActive)
        Guarded([this] { emit disconnected(); });
}

bool ClientSocket::report(ErrorEvent kind, int errorNumber) {
    // A handler may delete this object, so a caller that gets false must return without touching a
    // member.
    const QPointer<ClientSocket> self(this);
    Guarded([&] { emit error(kind, errorNumber); });
    return !self.isNull();
}

void ClientSocket::dropAttempt() {
    if (lookupId_ != -1) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    nextAttempt_->stop();
    untried_.clear();
    // The list is emptied before any socket is aborted, so the loop walks a copy that nothing else
    // can change.
    for (const Attempt& attempt : std::exchange(attempts_, {}))
        if (attempt.socket)
            Discard(attempt.socket, this);
}

void ClientSocket::dropConnection() {
    active_ = false;
    if (Connection* const connection = connection_) {
        // Cleared before close(), so that an ended() call for this connection fails its comparison
        // and reports nothing.
        connection_ = nullptr;
        connection->disconnect(this);
        connection->close();
        connection->deleteLater();
    }
}
