// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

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

#include <limits>
#include <memory>

#include "e2e/networknamespace.h"

// The peer's side of one TCP connection, from a plain socket: the test says byte for byte what
// goes out, when, and whether anything is read at all.
class RawConnection {
public:
    explicit RawConnection(int descriptor)
        : fd_(descriptor) {
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Connects from inside `network`; `receiveBuffer` > 0 shrinks what this side takes in before
    // the sender has to wait. Null on failure, with `problem` saying why.
    static std::unique_ptr<RawConnection> ConnectFrom(const NetworkNamespace& network,
                                                      const QString& address, quint16 port,
                                                      QString& problem, int receiveBuffer = 0) {
        // An IPv6 address is written with colons, an IPv4 one never.
        const bool ipv6 = address.contains(QLatin1Char(':'));
        const int fd = network.socket(SOCK_STREAM, ipv6 ? AF_INET6 : AF_INET);
        if (fd < 0) {
            problem = QStringLiteral("no socket in %1: %2").arg(network.name(), Reason());
            return nullptr;
        }
        auto connection = std::make_unique<RawConnection>(fd);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_storage to{};
        socklen_t toLength = 0;
        if (ipv6) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&to);
            six->sin6_family = AF_INET6;
            six->sin6_port = htons(port);
            ::inet_pton(AF_INET6, address.toLatin1().constData(), &six->sin6_addr);
            toLength = sizeof *six;
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&to);
            four->sin_family = AF_INET;
            four->sin_port = htons(port);
            ::inet_pton(AF_INET, address.toLatin1().constData(), &four->sin_addr);
            toLength = sizeof *four;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), toLength) != 0 &&
            errno != EINPROGRESS) {
            problem = QStringLiteral("connect to %1: %2").arg(address, Reason());
            return nullptr;
        }
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&wait, 1, 10000) != 1 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            problem = QStringLiteral("connect to %1: %2")
                          .arg(address, QString::fromLocal8Bit(std::strerror(error)));
            return nullptr;
        }
        return connection;
    }

    // Every byte, in order, waiting while the other side is slow; false if it could not be done.
    bool send(const QByteArray& bytes, int timeoutMs = 20000) {
        const QDeadlineTimer deadline(timeoutMs);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(fd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent > 0) {
                done += sent;
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            pollfd wait{fd_, POLLOUT, 0};
            if (deadline.hasExpired() || ::poll(&wait, 1, 100) < 0)
                return false;
        }
        return true;
    }

    // A send of no bytes at all: TCP carries nothing, and the other side must notice nothing.
    bool sendNothing() { return ::send(fd_, "", 0, MSG_NOSIGNAL) == 0; }

    // Reads until `count` bytes in all have come since the last call, or the time is up, and
    // hands out what came.
    QByteArray receive(qsizetype count, int timeoutMs = 15000) {
        const QDeadlineTimer deadline(timeoutMs);
        QByteArray got;
        char chunk[65536];
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const ssize_t read = ::recv(fd_, chunk, sizeof chunk, 0);
            if (read <= 0)
                break;
            got.append(chunk, read);
        }
        return got;
    }

    // Whatever comes within `ms`, e.g. to show that nothing more came.
    QByteArray receiveFor(int ms) { return receive(std::numeric_limits<qsizetype>::max(), ms); }

    // Bytes that arrived here and are still unread.
    int unread() const {
        int count = 0;
        ::ioctl(fd_, FIONREAD, &count);
        return count;
    }

    // True once the other side has closed (FIN or reset), waiting up to `timeoutMs`.
    bool closedByPeer(int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        char chunk[4096];
        do {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) > 0) {
                const ssize_t read = ::recv(fd_, chunk, sizeof chunk, 0);
                if (read == 0 || (read < 0 && errno != EAGAIN))
                    return true;
            }
        } while (!deadline.hasExpired());
        return false;
    }

    // Waits until the kernel has nothing of ours left to send, up to `timeoutMs`: a reset throws
    // away what has not left yet.
    bool sentAll(int timeoutMs = 20000) const {
        const QDeadlineTimer deadline(timeoutMs);
        int unsent = 0;
        while (::ioctl(fd_, SIOCOUTQ, &unsent) == 0 && unsent > 0) {
            if (deadline.hasExpired())
                return false;
            ::poll(nullptr, 0, 10);
        }
        return unsent == 0;
    }

    // Vanishes as a crashed or unplugged computer would: a reset instead of a FIN.
    void reset() {
        const linger now{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close();
    }

    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    static QString Reason() { return QString::fromLocal8Bit(std::strerror(errno)); }

    int fd_ = -1;
};
