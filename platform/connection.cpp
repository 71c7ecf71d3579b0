#include "platform/connection.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "platform/socketerror.h"

namespace {

// Long enough to handle a message or many, short enough that the window keeps answering.
constexpr std::chrono::milliseconds TurnBudget{20};
// Bytes taken from the socket at a time: a chat line that runs on without end is delivered in
// pieces of this size, each quick enough to lay out. Longer than the entry's longest line.
constexpr qint64 ReadSlice = 64 * 1024;
// Long enough for a slow link to take a last message, short enough not to hoard descriptors.
constexpr int FlushTimeoutMs = 10000;

// An IPv4 peer of the dual-stack listening socket comes as ::ffff:a.b.c.d; it is the IPv4
// address all the same.
QHostAddress Unmapped(const QHostAddress& address) {
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const bool mapped = std::all_of(bytes.c, bytes.c + 10, [](quint8 b) { return b == 0; }) &&
                        bytes.c[10] == 0xff && bytes.c[11] == 0xff;
    return mapped ? QHostAddress(address.toIPv4Address()) : address;
}

int WatchSocket(qintptr descriptor) {
    if (descriptor < 0)
        return -1;
    return ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
}

// Qt reports a reset as a normal remote close, and shuts its descriptor before saying so.
bool EndedByReset(int watch) {
    if (watch < 0)
        return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(watch, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    // A peer's FIN leaves the connection half open (CLOSE_WAIT) until we close; only a reset
    // takes it straight to CLOSE.
    return info.tcpi_state == TCP_CLOSE;
}

void EndWatch(int& watch) {
    if (watch >= 0)
        ::close(watch);
    watch = -1;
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

// Qt's own signals only record and post: handlers may open modal boxes or close endpoints, which
// must not happen while Qt is still inside the socket's code.
Connection::Connection(QTcpSocket* socket, Splitter splitter, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , splitter_(std::move(splitter))
    , address_(Unmapped(socket->peerAddress()).toString())
    , peer_(Unmapped(socket->peerAddress()))
    , watch_(WatchSocket(socket->socketDescriptor())) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QIODevice::readyRead, this, &Connection::postDrain);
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
    EndWatch(watch_);
    if (socket_)
        releaseSocket();
}

void Connection::send(const QByteArray& bytes) {
    if (hasEnded() || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
        failureShown_ = true;
        throw Error(SocketErrorMessage(ENOTCONN, QStringLiteral("send")));
    }
    if (socket_->write(bytes) != bytes.size())
        throw Error(
            SocketErrorMessage(SocketErrorNumber(socket_->error()), QStringLiteral("send")));
    // Out now, not after whatever the event loop does first: paints would delay the peer.
    socket_->flush();
}

void Connection::close() {
    finished_ = true;
    unhandled_.clear();
    EndWatch(watch_);
    if (socket_)
        releaseSocket();
}

void Connection::noteFailure(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError)
        noteEnd(EndedByReset(watch_) ? ECONNRESET : 0);
    else
        noteEnd(SocketErrorNumber(error));
}

void Connection::noteEnd(int errorNumber) {
    if (endSeen_)
        return;
    endSeen_ = true;
    endNumber_ = errorNumber;
    EndWatch(watch_);
    postDrain();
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
    const QDeadlineTimer turn(TurnBudget);
    for (;;) {
        if (turn.hasExpired()) {
            // The rest, and the end if it has come, wait for the next turn of the event loop.
            floodWaiting_ = true;
            QTimer::singleShot(0, this, [this] {
                floodWaiting_ = false;
                drain();
            });
            return;
        }
        std::optional<QByteArray> next = splitter_(unhandled_);
        if (!next) {
            const QByteArray more = socket_ ? socket_->read(ReadSlice) : QByteArray();
            if (more.isEmpty())
                break;
            unhandled_.append(more);
            continue;
        }
        Guarded([&] { emit message(*next); });
        if (!self || finished_)
            return;
    }
    if (!endSeen_)
        return;
    finished_ = true;
    unhandled_.clear();
    releaseSocket();
    emit ended(endNumber_);
}

void Connection::releaseSocket() {
    QTcpSocket* const socket = socket_;
    socket_ = nullptr;
    if (socket->state() == QAbstractSocket::ConnectedState ||
        socket->state() == QAbstractSocket::ClosingState) {
        CloseAfterFlush(socket);
    } else {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}
