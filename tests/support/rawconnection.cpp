// SPDX-License-Identifier: MIT
#include "support/rawconnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/networknamespace.h"

namespace {

// Gives tests a TCP peer made of plain non-blocking sockets, with helpers to wait, encode text and
// force resets. Connect and ConnectFrom open a socket and hand it to ConnectOn, which wraps it in
// a RawConnection and finishes the handshake; RawListener::accept yields the same type for
// incoming connections. Waiting goes through Repeat, whose steps run this thread's Qt events and
// poll for one short round; send has a loop of its own around the same Ready call. Each object
// owns its descriptor until it is closed or released.
QString Reason(int error = errno) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Long enough not to spin, short enough for a window in this process to answer at once.
constexpr int RoundMs = 10;

// Runs `step`, which waits a round at most, until it says it is done or the time is up.
bool Repeat(const std::function<bool()>& step, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The step runs before the clock is looked at, so it gets one try even with a timeout of 0.
    while (!step())
        if (deadline.hasExpired())
            return false;
    return true;
}

// Lets this thread's events run (a thread with no event loop has none), then waits up to one
// round for `events` on `descriptor`.
bool Ready(int descriptor, short events) {
    QCoreApplication::processEvents();
    pollfd wait{descriptor, events, 0};
    // poll also reports errors and hang-ups nobody asked for, so true means "try the call now",
    // not that it will succeed.
    return ::poll(&wait, 1, RoundMs) > 0;
}

// An IPv6 address is written with colons, an IPv4 one never.
bool IsIPv6(const QString& address) {
    return address.contains(QLatin1Char(':'));
}

// `address` and `port` as the kernel takes them; false when `address` is none.
bool SocketAddress(const QString& address, quint16 port, sockaddr_storage& to, socklen_t& length) {
    to = {};
    // Only numeric addresses pass: inet_pton looks up no names, so "localhost" gives false.
    const QByteArray text = address.toLatin1();
    if (IsIPv6(address)) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&to);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(port);
        length = sizeof *six;
        return ::inet_pton(AF_INET6, text.constData(), &six->sin6_addr) == 1;
    }
    auto* four = reinterpret_cast<sockaddr_in*>(&to);
    four->sin_family = AF_INET;
    four->sin_port = htons(port);
    length = sizeof *four;
    return ::inet_pton(AF_INET, text.constData(), &four->sin_addr) == 1;
}

// Makes the connection on `fd`, a fresh non-blocking socket, from `from` when given.
std::unique_ptr<RawConnection> ConnectOn(int fd, const QString& address, quint16 port,
                                         const QString& from, QString& problem) {
    if (fd < 0) {
        problem = QStringLiteral("no socket: ") + Reason();
        return nullptr;
    }
    // Owns the descriptor from here on, so each early return below closes it.
    auto connection = std::make_unique<RawConnection>(fd);
    sockaddr_storage at{};
    socklen_t length = 0;
    // Port 0 leaves the choice of the local port to the kernel.
    if (!from.isEmpty() && (!SocketAddress(from, 0, at, length) ||
                            ::bind(fd, reinterpret_cast<const sockaddr*>(&at), length) != 0)) {
        problem = QStringLiteral("bind to %1: %2").arg(from, Reason());
        return nullptr;
    }
    if (!SocketAddress(address, port, at, length)) {
        problem = QStringLiteral("no address: ") + address;
        return nullptr;
    }
    // EINPROGRESS is the usual answer of a non-blocking socket: the handshake goes on and is
    // waited for below.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&at), length) != 0 &&
        errno != EINPROGRESS) {
        problem = QStringLiteral("connect to %1: %2").arg(address, Reason());
        return nullptr;
    }
    int error = 0;
    socklen_t errorLength = sizeof error;
    // The socket turns writable whether the handshake succeeded or failed; SO_ERROR tells which.
    if (!Repeat([fd] { return Ready(fd, POLLOUT); }, 10000) ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error != 0) {
        problem = QStringLiteral("connect to %1: %2").arg(address, Reason(error));
        return nullptr;
    }
    return connection;
}

} // namespace

QByteArray Windows1251(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The main Cyrillic letters lie in one run in both tables, so an offset is enough: U+0416
        // becomes 0xc0 + 6 = 0xc6, and U+044F becomes 0xff. U+0401 and U+0451 lie outside that run
        // and are mapped singly. A character stored as a surrogate pair yields two '?'.
        if (u < 0x80)
            bytes += char(u);
        else if (u >= 0x0410 && u <= 0x044f)
            bytes += char(0xc0 + (u - 0x0410));
        else if (u == 0x0401)
            bytes += '\xa8';
        else if (u == 0x0451)
            bytes += '\xb8';
        else
            bytes += '?';
    }
    return bytes;
}

bool WaitLettingEventsRun(const std::function<bool()>& done, int timeoutMs) {
    return Repeat(
        [&] {
            if (done())
                return true;
            QCoreApplication::processEvents();
            ::poll(nullptr, 0, RoundMs);
            // Asked again after the events ran, since they may be what made it true; otherwise the
            // last round's effect could be missed at the deadline.
            return done();
        },
        timeoutMs);
}

bool KernelSentAll(int descriptor, int timeoutMs) {
    int unsent = 0;
    // SIOCOUTQ counts bytes until the other end has acknowledged them, not just until they were
    // sent. A failing ioctl counts as not done, so it ends in false at the deadline.
    return WaitLettingEventsRun(
        [&] { return ::ioctl(descriptor, SIOCOUTQ, &unsent) == 0 && unsent == 0; }, timeoutMs);
}

void ResetOnClose(int descriptor) {
    // Linger switched on with 0 seconds. This only arms the socket; the reset goes out when the
    // descriptor is closed.
    const linger now{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

RawConnection::RawConnection(int descriptor)
    : fd_(descriptor) {
    // Without this the kernel may hold back a small write to join it with the next, and the test
    // could not decide when bytes leave.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

RawConnection::~RawConnection() {
    close();
}

std::unique_ptr<RawConnection> RawConnection::ConnectFrom(const NetworkNamespace& network,
                                                          const QString& address, quint16 port,
                                                          QString& problem, int receiveBuffer) {
    const int fd = network.socket(SOCK_STREAM, IsIPv6(address) ? AF_INET6 : AF_INET);
    // Set before connecting, because the window scale is agreed on in the handshake.
    if (fd >= 0 && receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    std::unique_ptr<RawConnection> made = ConnectOn(fd, address, port, {}, problem);
    if (!made)
        problem = QStringLiteral("from %1: %2").arg(network.name(), problem);
    return made;
}

std::unique_ptr<RawConnection> RawConnection::Connect(const QString& address, quint16 port,
                                                      QString& problem, const QString& from) {
    const int fd = ::socket(IsIPv6(address) ? AF_INET6 : AF_INET,
                            SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return ConnectOn(fd, address, port, from, problem);
}

bool RawConnection::send(const QByteArray& bytes, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The kernel may take only a part: of 100000 bytes it might accept 60000, and the next
        // turn offers the remaining 40000. MSG_NOSIGNAL turns a closed connection into an error
        // instead of a SIGPIPE that would end the process.
        const ssize_t sent =
            ::send(fd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        Ready(fd_, POLLOUT);
    }
    return true;
}

bool RawConnection::sendNothing() {
    return ::send(fd_, "", 0, MSG_NOSIGNAL) == 0;
}

QByteArray RawConnection::receive(qsizetype count, int timeoutMs) {
    // May return more than `count`: with 4 asked for and 10 waiting, one read takes all 10, and
    // nothing is kept for the next call.
    return receiveUntil([count](const QByteArray& got) { return got.size() >= count; }, timeoutMs);
}

QByteArray RawConnection::receiveUntil(const std::function<bool(const QByteArray&)>& enough,
                                       int timeoutMs) {
    QByteArray got;
    char chunk[65536];
    bool open = true;
    Repeat(
        [&] {
            // Tested before any read, so a request for 0 bytes returns at once and leaves arriving
            // data in the kernel.
            if (enough(got))
                return true;
            if (Ready(fd_, POLLIN)) {
                const ssize_t read = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
                if (read > 0)
                    got.append(chunk, read);
                else if (read == 0 || errno != EAGAIN)
                    open = false;
            }
            return !open || enough(got);
        },
        timeoutMs);
    // Holds what came before a close or timeout too; the caller has to check the content to know
    // whether it was enough.
    return got;
}

int RawConnection::unread() const {
    int count = 0;
    ::ioctl(fd_, FIONREAD, &count);
    return count;
}

bool RawConnection::closedByPeer(int timeoutMs) {
    char chunk[4096];
    return Repeat(
        [&] {
            if (!Ready(fd_, POLLIN))
                return false;
            // Reads and discards data on the way, because the end of the stream shows only after
            // all bytes before it are taken. Nothing unread survives this call.
            const ssize_t read = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            return read == 0 || (read < 0 && errno != EAGAIN);
        },
        timeoutMs);
}

void RawConnection::reset() {
    if (fd_ >= 0)
        ResetOnClose(fd_);
    close();
}

void RawConnection::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second close, such as the destructor's, do nothing; the kernel may already have
    // given the old number to another file.
    fd_ = -1;
}

int RawConnection::release() {
    const int descriptor = fd_;
    // The destructor no longer closes it, so the caller must.
    fd_ = -1;
    return descriptor;
}

RawListener::~RawListener() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<RawListener> RawListener::ListenIn(const NetworkNamespace& network,
                                                   const QString& address, quint16 port,
                                                   QString& problem) {
    // The socket belongs to the namespace it was made in, so bind and listen act there although
    // this thread has already returned to its own.
    auto listener = std::make_unique<RawListener>(
        network.socket(SOCK_STREAM, IsIPv6(address) ? AF_INET6 : AF_INET));
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(listener->fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage at{};
    socklen_t length = 0;
    if (listener->fd_ < 0 || !SocketAddress(address, port, at, length) ||
        ::bind(listener->fd_, reinterpret_cast<const sockaddr*>(&at), length) != 0 ||
        ::listen(listener->fd_, 5) != 0) {
        problem = QStringLiteral("cannot listen on %1:%2 in %3")
                      .arg(address)
                      .arg(port)
                      .arg(network.name());
        return nullptr;
    }
    return listener;
}

std::unique_ptr<RawConnection> RawListener::accept(int timeoutMs) {
    if (!Repeat([this] { return Ready(fd_, POLLIN); }, timeoutMs))
        return nullptr;
    // Accepted sockets do not inherit non-blocking mode on Linux, so it is asked for here;
    // RawConnection::send relies on it to keep its deadline.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<RawConnection>(fd);
}
