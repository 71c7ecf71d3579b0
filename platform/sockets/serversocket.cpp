// SPDX-License-Identifier: MIT
#include "platform/sockets/serversocket.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/handlers.h"
#include "platform/base/netlog.h"
#include "platform/sockets/openfiles.h"
#include "platform/sockets/socketerror.h"
#include "platform/sockets/socketfailure.h"

namespace {

constexpr int Backlog = 5;
// Two copies need one connection, two for a moment when both connect at once or a peer comes
// back while its old connection is still being worked through; a few more leave room for such
// overlaps. Each connection holds a descriptor and, by back-pressure, at most about 70 KiB of
// its peer's bytes, so this bounds both whatever the network does.
constexpr qsizetype MaxConnections = 8;
// Short beside a person's patience, long beside the work of an accept.
constexpr std::chrono::milliseconds AcceptPause{100};
// How often a connection held aside is asked about again, and for how long at the most: well
// past the few seconds a check of the partner's old connection takes.
constexpr std::chrono::milliseconds AskAgain{20};
constexpr std::chrono::seconds LongestHold{10};
// Bytes a connection kept aside may bring before it is decided on.
constexpr qint64 HeldReadBuffer = 64 * 1024;

// A listening socket, or why there is none: the errno and the call that failed, no call when
// no socket could be made at all.
struct Listener {
    int descriptor = -1;
    int number = 0;
    const char* api = nullptr;

    SocketFailure failure() const { return {number, api ? QString::fromLatin1(api) : QString()}; }
};

// Qt's listener, making each socket it accepts with a bounded read buffer: one may wait unclaimed
// while descriptors run short, and what its peer sends must not pile up here meanwhile.
class BoundedServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* const socket = new QTcpSocket(this);
        socket->setReadBufferSize(HeldReadBuffer);
        if (socket->setSocketDescriptor(descriptor)) {
            addPendingConnection(socket);
        } else {
            delete socket;
            ::close(static_cast<int>(descriptor));
        }
    }
};

QString PeerOf(const QTcpSocket* socket) {
    return PeerText(Connection::Unmapped(socket->peerAddress()).toString(), socket->peerPort());
}

// One line for what became of a newcomer, with why.
void LogAdmission(const char* what, const QTcpSocket* socket, const QString& reason) {
    if (reason.isEmpty())
        qCDebug(lcNet).noquote() << what << PeerOf(socket);
    else
        qCDebug(lcNet).noquote() << what << PeerOf(socket) + QLatin1Char(':') << reason;
}

void Abort(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

Listener Fail(int descriptor, const char* api) {
    const int number = errno;
    ::close(descriptor);
    return {-1, number, api};
}

// Every local address of one family on `port`; an IPv6 socket takes IPv4 peers as well.
Listener Listen(int family, quint16 port) {
    const int descriptor = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return {-1, errno, nullptr};
    // A restart must not wait out TIME_WAIT; Linux still refuses a port someone listens on.
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    union {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    } address{};
    socklen_t length = sizeof address.v4;
    if (family == AF_INET6) {
        // Whatever the system's default (net.ipv6.bindv6only), one socket serves both.
        const int off = 0;
        if (::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0)
            return Fail(descriptor, "setsockopt");
        address.v6.sin6_family = AF_INET6;
        address.v6.sin6_port = htons(port);
        address.v6.sin6_addr = in6addr_any;
        length = sizeof address.v6;
    } else {
        address.v4.sin_family = AF_INET;
        address.v4.sin_port = htons(port);
        address.v4.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (::bind(descriptor, &address.any, length) != 0)
        return Fail(descriptor, "bind");
    if (::listen(descriptor, Backlog) != 0)
        return Fail(descriptor, "listen");
    return {descriptor, 0, nullptr};
}

} // namespace

ServerSocket::ServerSocket(quint16 port, QObject* parent)
    : QObject(parent)
    , port_(port)
    , server_(new BoundedServer(this))
    , splitter_(&Connection::TakeEverything)
    , askAgain_(new QTimer(this)) {
    // Qt accepts no more while one it accepted waits unclaimed: one that waits for descriptors
    // holds back the rest in the kernel's queue.
    server_->setMaxPendingConnections(1);
    connect(server_, &QTcpServer::newConnection, this, &ServerSocket::takePending);
    // Qt stops accepting for good when an accept fails, as when no descriptor is left at all.
    connect(server_, &QTcpServer::acceptError, this, [this] {
        qCDebug(lcNet).noquote() << "accepting on port" << localPort()
                                 << "failed:" << server_->errorString();
        pauseAccepting();
    });
    askAgain_->setInterval(AskAgain);
    connect(askAgain_, &QTimer::timeout, this, &ServerSocket::askHeld);
}

ServerSocket::~ServerSocket() {
    dropConnections();
}

quint16 ServerSocket::localPort() const {
    return isActive() ? server_->serverPort() : port_;
}

bool ServerSocket::isActive() const {
    return server_->isListening();
}

void ServerSocket::open() {
    if (isActive())
        return;
    // QTcpServer::listen keeps the errno and the failing call to itself, so the socket is made
    // here. A machine without IPv6 listens on IPv4 alone; only that one's failure is shown, so a
    // taken port reads as it always has.
    Listener listener = Listen(AF_INET6, port_);
    const bool both = listener.descriptor >= 0;
    if (!both)
        listener = Listen(AF_INET, port_);
    const auto failed = [this](const SocketFailure& failure) {
        qCDebug(lcNet).noquote() << "listening on port" << port_ << "failed:"
                                 << (failure.api().isEmpty() ? QStringLiteral("socket")
                                                             : failure.api())
                                 << ErrnoText(failure.number());
        return failure;
    };
    if (listener.descriptor < 0)
        throw failed(listener.failure());
    const int descriptor = listener.descriptor;
    if (!server_->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        throw failed({SocketErrorNumber(server_->serverError()), QStringLiteral("listen")});
    }
    qCDebug(lcNet).noquote() << "listening on port" << localPort()
                             << (both ? "(IPv6 and IPv4)" : "(IPv4 only)");
}

void ServerSocket::close() {
    if (!isActive())
        return;
    qCDebug(lcNet).noquote() << "listening on port" << localPort() << "stopped";
    server_->close();
    dropConnections();
}

Connection* ServerSocket::connection(int index) const {
    if (index < 0 || index >= connections_.size())
        return nullptr;
    return connections_.at(index);
}

// Short of the reserve, the connection Qt accepted waits unclaimed, and the rest in the kernel's
// queue, for a while; then they are looked at again.
void ServerSocket::waitForDescriptors() {
    // Once a shortage, however many pauses it lasts.
    if (!std::exchange(shortLogged_, true))
        qCDebug(lcNet).noquote() << "accepting on port" << localPort()
                                 << "waits: no descriptors left";
    if (std::exchange(waiting_, true))
        return;
    QTimer::singleShot(AcceptPause, this, [this] {
        waiting_ = false;
        takePending();
    });
}

void ServerSocket::pauseAccepting() {
    server_->pauseAccepting();
    if (std::exchange(paused_, true))
        return;
    QTimer::singleShot(AcceptPause, this, [this] {
        paused_ = false;
        if (server_->isListening())
            server_->resumeAccepting();
    });
}

void ServerSocket::takePending() {
    const QPointer<ServerSocket> self(this);
    while (self && server_->hasPendingConnections()) {
        if (!LeavesReserve(0)) {
            waitForDescriptors();
            return;
        }
        QTcpSocket* const socket = server_->nextPendingConnection();
        if (!socket)
            break;
        shortLogged_ = false;
        const Newcomer newcomer{socket->peerAddress(), QDeadlineTimer::current().deadline()};
        const Verdict decision = admit(newcomer);
        switch (decision.admission) {
        case Admission::Refuse:
            LogAdmission("refused", socket, decision.reason);
            Abort(socket);
            break;
        case Admission::Hold:
            LogAdmission("held", socket, decision.reason);
            held_.append({socket, newcomer});
            askAgain_->start();
            break;
        case Admission::Take:
            LogAdmission("accepted", socket, decision.reason);
            list(socket);
            break;
        }
    }
}

Verdict ServerSocket::admit(const Newcomer& newcomer) const {
    if (connections_.size() + held_.size() >= MaxConnections)
        return {Admission::Refuse,
                QStringLiteral("%1 connections already, the most kept").arg(MaxConnections)};
    if (!LeavesReserve(0))
        return {Admission::Refuse, QStringLiteral("no descriptors left")};
    return admitter_ ? admitter_(newcomer) : Verdict{};
}

bool ServerSocket::list(QTcpSocket* socket) {
    const QPointer<ServerSocket> self(this);
    Connection* const client = Connection::Make(
        socket, splitter_, this,
        [this](Connection* connection, const QByteArray& message) {
            emit clientRead(connection, message);
        },
        [this](Connection* connection, int errorNumber) { ended(connection, errorNumber); });
    const QPointer<Connection> alive(client);
    connections_.append(client);
    Guarded([&] { emit clientConnect(client); });
    // A modal loop in that handler may already have seen the connection end.
    if (self && alive && connections_.contains(client))
        Guarded([&] { emit accept(client); });
    return !self.isNull();
}

// One at a time, taking each off the list before anything is told of it: a handler's modal
// loop runs the event loop, and this again inside it. Only a decision is logged, not each
// question that leaves a newcomer held.
void ServerSocket::askHeld() {
    if (std::exchange(asking_, true))
        return;
    const QPointer<ServerSocket> self(this);
    QList<Held> undecided;
    while (self && !held_.isEmpty()) {
        const Held held = held_.takeFirst();
        const bool tooLong =
            QDeadlineTimer::current().deadline() - held.newcomer.arrived >
            std::chrono::duration_cast<std::chrono::milliseconds>(LongestHold).count();
        Verdict decision = admit(held.newcomer);
        if (decision.admission == Admission::Hold && tooLong)
            decision = {Admission::Refuse,
                        QStringLiteral("still undecided after %1 s").arg(LongestHold.count())};
        if (decision.admission == Admission::Hold) {
            undecided.append(held);
        } else if (decision.admission == Admission::Refuse) {
            LogAdmission("refused after hold", held.socket, decision.reason);
            Abort(held.socket);
        } else {
            LogAdmission("accepted after hold", held.socket, decision.reason);
            list(held.socket);
        }
    }
    if (!self)
        return;
    held_ = undecided + held_;
    asking_ = false;
    if (held_.isEmpty())
        askAgain_->stop();
}

void ServerSocket::ended(Connection* connection, int errorNumber) {
    const QPointer<ServerSocket> self(this);
    // A send that found the connection gone has told of its end already.
    if (errorNumber != 0 && !connection->sendFoundEnd())
        Guarded([&] { emit clientError(connection, errorNumber); });
    if (!self)
        return;
    connections_.removeOne(connection);
    connection->deleteLater();
    Guarded([&] { emit clientDisconnect(connection); });
}

void ServerSocket::dropConnections() {
    for (const Held& held : std::exchange(held_, {}))
        Abort(held.socket);
    askAgain_->stop();
    for (Connection* const connection : QList<Connection*>(connections_))
        drop(connection);
}

void ServerSocket::drop(Connection* connection) {
    if (!connections_.removeOne(connection))
        return;
    connection->disconnect(this);
    connection->close();
    connection->deleteLater();
}
