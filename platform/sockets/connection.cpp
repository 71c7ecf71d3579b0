// SPDX-License-Identifier: MIT
#include "platform/sockets/connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <utility>

#include <netinet/in.h>
// The kernel's own: the C library's tcp_info stops short of the segment counts.
#include <linux/tcp.h>
#include <sys/socket.h>

#include "platform/base/handlers.h"
#include "platform/base/modalscope.h"
#include "platform/base/netlog.h"
#include "platform/sockets/socketactivity.h"
#include "platform/sockets/socketerror.h"
#include "platform/sockets/socketfailure.h"

namespace {

// Long enough to handle many messages, short enough that a key pressed meanwhile shows within a
// frame or so: the slice, the paint of what it changed and the key's own paint fit in 10 ms.
constexpr std::chrono::milliseconds TurnBudget{4};
// A slice that ended this long ago has let the event loop take input since.
constexpr qint64 IdleMs = TurnBudget.count();
const QEvent::Type RestOfFlood = static_cast<QEvent::Type>(QEvent::registerEventType());
// Bytes kept ahead of the handlers, so that a message is cut where it ends: a chat line that runs
// on without end is delivered in pieces of this size, each laid out in a few milliseconds.
constexpr qint64 ReadSlice = 4 * 1024;
// What Qt takes in from the kernel ahead of the handlers. Once it is full Qt reads no more, the
// kernel's window closes and TCP makes a flooding peer wait: a connection holds at most this
// and one slice of its peer's bytes, whatever the peer sends.
constexpr qint64 ReadBufferSize = 64 * 1024;
// Long enough for a slow link to take a last message, short enough not to hoard descriptors.
constexpr int FlushTimeoutMs = 10000;

// A partner gone without a word (cable pulled, computer off) ends the link within about a
// minute: after 30 s of silence the kernel probes every 5 s, and gives up once nothing has been
// heard for 45 s; the same bound holds for data sent and never acknowledged. A probe carries no
// byte of the game, so the peer's program sees nothing of it.
struct KeepAlive {
    int idleSeconds;
    int intervalSeconds;
};
constexpr KeepAlive Usual{30, 5};
constexpr int Probes = 3;
constexpr unsigned UserTimeoutMs = 45000;
// A check of the peer probes at once and every second, and waits this long for an answer:
// plenty for any network a game is played over.
constexpr KeepAlive Checking{1, 1};
constexpr qint64 CheckMs = 3000;
constexpr std::chrono::milliseconds CheckPoll{20};

void SetKeepAlive(qintptr descriptor, const KeepAlive& keep) {
    const int fd = static_cast<int>(descriptor);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keep.idleSeconds, sizeof keep.idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keep.intervalSeconds,
                 sizeof keep.intervalSeconds);
}

void WatchLiveness(qintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &Probes, sizeof Probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &UserTimeoutMs, sizeof UserTimeoutMs);
    SetKeepAlive(descriptor, Usual);
}

qint64 Now() {
    return QDeadlineTimer::current().deadline();
}

// The kernel's TCP_CLOSE and TCP_CLOSE_WAIT states, which its user headers do not name.
constexpr __u8 ClosedState = 7;
constexpr __u8 PeerClosedState = 8;

std::optional<tcp_info> TcpInfo(qintptr descriptor) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::nullopt;
    return info;
}

// Only a reset (or the kernel giving up on a peer) takes a connection straight to CLOSE; a
// peer's FIN leaves it half open (CLOSE_WAIT) until we close our end.
bool ResetByPeer(qintptr descriptor) {
    const std::optional<tcp_info> info = TcpInfo(descriptor);
    return info && info->tcpi_state == ClosedState;
}

// Lets queued bytes go out, then closes and deletes the socket (no parent: it outlives the
// connection that wrote them); gives up on a peer that stops reading.
void CloseAfterFlush(QTcpSocket* socket) {
    socket->disconnect();
    socket->setParent(nullptr);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(FlushTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

} // namespace

std::optional<QByteArray> Connection::TakeEverything(QByteArray& unhandled) {
    if (unhandled.isEmpty())
        return std::nullopt;
    return std::exchange(unhandled, {});
}

// Qt's own signals only record and post: handlers may run modal loops or close endpoints, which
// must not happen while Qt is still inside the socket's code.
Connection::Connection(QTcpSocket* socket, Splitter splitter, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , splitter_(std::move(splitter))
    , address_(Unmapped(socket->peerAddress()).toString())
    , peer_(Unmapped(socket->peerAddress()))
    , port_(socket->peerPort()) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(ReadBufferSize);
    WatchLiveness(socket->socketDescriptor());
    // Qt shuts the descriptor on a reset and reports a normal close: the reset is seen first.
    // The socket may outlive this connection while its last bytes go out.
    new SocketActivity(socket, [self = QPointer<Connection>(this)] {
        if (self)
            self->noteReset();
    });
    // readyRead() does not come again while a handler's modal loop runs inside it; this does.
    connect(socket, &QIODevice::channelReadyRead, this, &Connection::readyToDrain);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Connection::noteFailure);
    // Whichever Qt reports first ends the connection: a reset seen while bytes still wait to go
    // out may leave the socket closing, without a disconnected().
    connect(socket, &QAbstractSocket::disconnected, this, [this] { noteEnd(0); });
    if (socket->state() != QAbstractSocket::ConnectedState)
        noteEnd(0);
    else if (socket->bytesAvailable() > 0)
        postDrain();
}

Connection::~Connection() {
    if (socket_)
        releaseSocket();
}

Connection* Connection::Make(QTcpSocket* socket, Splitter splitter, QObject* endpoint,
                             MessageHandler onMessage, EndHandler onEnd) {
    auto* const connection = new Connection(socket, std::move(splitter), endpoint);
    connect(connection, &Connection::message, endpoint,
            [connection, onMessage = std::move(onMessage)](const QByteArray& bytes) {
                onMessage(connection, bytes);
            });
    connect(connection, &Connection::ended, endpoint,
            [connection, onEnd = std::move(onEnd)](int errorNumber) {
                onEnd(connection, errorNumber);
            });
    return connection;
}

void Connection::send(const QByteArray& bytes) {
    if (hasEnded() || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
        sendFoundEnd_ = true;
        throw SocketFailure(ENOTCONN, QStringLiteral("send"));
    }
    // Qt writes at once and may shut the descriptor on the way.
    noteReset();
    if (socket_->write(bytes) != bytes.size())
        throw SocketFailure(SocketErrorNumber(socket_->error()), QStringLiteral("send"));
    // Out now, not after whatever the event loop does first: paints would delay the peer.
    socket_->flush();
}

void Connection::close() {
    if (!finished_)
        qCDebug(lcNet).noquote() << "ended" << PeerText(address_, port_) + QLatin1Char(':')
                                 << "closed by this side";
    finished_ = true;
    unhandled_.clear();
    if (socket_)
        releaseSocket();
}

void Connection::checkAlive() {
    if (check_ || hasEnded() || !socket_)
        return;
    const std::optional<tcp_info> info = TcpInfo(socket_->socketDescriptor());
    if (!info)
        return;
    segmentsBeforeCheck_ = info->tcpi_segs_in;
    checkStarted_ = Now();
    SetKeepAlive(socket_->socketDescriptor(), Checking);
    check_ = new QTimer(this);
    check_->setInterval(CheckPoll);
    connect(check_, &QTimer::timeout, this, &Connection::checking);
    check_->start();
}

bool Connection::peerHasLeft() const {
    if (hasEnded() || !socket_)
        return true;
    const std::optional<tcp_info> info = TcpInfo(socket_->socketDescriptor());
    return info && (info->tcpi_state == ClosedState || info->tcpi_state == PeerClosedState);
}

bool Connection::answeredSince(qint64 since) const {
    if (!socket_ || hasEnded())
        return false;
    if (answered_ >= since)
        return true;
    const std::optional<tcp_info> info = TcpInfo(socket_->socketDescriptor());
    return info && info->tcpi_state != ClosedState && Now() - info->tcpi_last_ack_recv >= since;
}

// Any segment from the peer since the check began, the answer to a probe or anything else,
// shows that it is there.
void Connection::checking() {
    const std::optional<tcp_info> info =
        socket_ ? TcpInfo(socket_->socketDescriptor()) : std::nullopt;
    const bool heard =
        info && info->tcpi_segs_in != segmentsBeforeCheck_ && info->tcpi_state != ClosedState;
    if (!hasEnded() && info && !heard && Now() - checkStarted_ < CheckMs)
        return;
    check_->deleteLater();
    check_ = nullptr;
    if (hasEnded() || !socket_)
        return;
    if (heard) {
        answered_ = Now();
        SetKeepAlive(socket_->socketDescriptor(), Usual);
        return;
    }
    // Gone as surely as if the kernel had given up on it; nothing is left to flush to it.
    abandoned_ = true;
    noteEnd(ETIMEDOUT);
}

QHostAddress Connection::Unmapped(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

void Connection::noteReset() {
    if (socket_ && !resetSeen_)
        resetSeen_ = ResetByPeer(socket_->socketDescriptor());
}

void Connection::noteFailure(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError)
        noteEnd(resetSeen_ ? ECONNRESET : 0);
    else
        noteEnd(SocketErrorNumber(error));
}

void Connection::noteEnd(int errorNumber) {
    if (endSeen_)
        return;
    endSeen_ = true;
    endNumber_ = errorNumber;
    postDrain();
}

// Bytes that come to an idle window are handled at once: a single move waits for no turn of the
// event loop. Those that come close behind a slice wait behind the paints and the input of its
// turn, as the rest of a flood does: handled at once, they would follow the slice with no input
// between.
void Connection::readyToDrain() {
    if (ModalScope::Running())
        postDrain();
    else if (!floodWaiting_ && (!sinceSlice_.isValid() || sinceSlice_.hasExpired(IdleMs)))
        drain();
    else
        postSlice();
}

void Connection::postSlice() {
    if (floodWaiting_)
        return;
    floodWaiting_ = true;
    QCoreApplication::postEvent(this, new QEvent(RestOfFlood), Qt::LowEventPriority - 1);
}

bool Connection::event(QEvent* event) {
    if (event->type() != RestOfFlood)
        return QObject::event(event);
    floodWaiting_ = false;
    drain();
    return true;
}

void Connection::postDrain() {
    if (drainPosted_ || finished_)
        return;
    drainPosted_ = true;
    QMetaObject::invokeMethod(this, &Connection::drain, Qt::QueuedConnection);
}

// Takes every whole message off the front of the unhandled bytes, one at a time, reading more as
// they run out. A message's handler may run a nested event loop that drains further, or ends
// or deletes this connection; taking from the connection's own bytes, never from a copy, keeps
// the messages in order.
void Connection::drain() {
    drainPosted_ = false;
    if (floodWaiting_ || finished_)
        return;
    const QPointer<Connection> self(this);
    const auto sliceEnded = qScopeGuard([&] {
        if (self)
            sinceSlice_.start();
    });
    const QDeadlineTimer turn(TurnBudget);
    for (;;) {
        if (turn.hasExpired()) {
            // The rest, and the end if it has come, wait for the next turn of the event loop,
            // behind the paint Qt posts at low priority, even one that input of the next turn asks
            // for: one paint for every turn's messages, and a key shows after at most one turn.
            postSlice();
            return;
        }
        // A slice ahead, so that a message is cut where it ends, not where a read happened to.
        if (socket_ && unhandled_.size() < ReadSlice)
            unhandled_.append(socket_->read(ReadSlice - unhandled_.size()));
        std::optional<QByteArray> next = splitter_(unhandled_);
        if (!next) {
            const QByteArray more = socket_ ? socket_->read(ReadSlice) : QByteArray();
            if (more.isEmpty())
                break;
            unhandled_.append(more);
            continue;
        }
        // Should the handler run a modal loop, what waits behind this message is handled inside
        // it, so that a peer repeating what started it meets that loop, not a new one each time.
        if (!unhandled_.isEmpty() || endSeen_ || (socket_ && socket_->bytesAvailable() > 0))
            postDrain();
        Guarded([&] { emit message(*next); });
        if (!self || finished_)
            return;
    }
    if (!endSeen_)
        return;
    finished_ = true;
    unhandled_.clear();
    releaseSocket();
    qCDebug(lcNet).noquote() << "ended" << PeerText(address_, port_) + QLatin1Char(':')
                             << endReason();
    emit ended(endNumber_);
}

QString Connection::endReason() const {
    if (abandoned_)
        return QStringLiteral("no answer to the check of the peer, ") + ErrnoText(endNumber_);
    return endNumber_ == 0 ? QStringLiteral("closed by the peer") : ErrnoText(endNumber_);
}

void Connection::releaseSocket() {
    QTcpSocket* const socket = socket_;
    socket_ = nullptr;
    if (!abandoned_ && (socket->state() == QAbstractSocket::ConnectedState ||
                        socket->state() == QAbstractSocket::ClosingState)) {
        CloseAfterFlush(socket);
    } else {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}
