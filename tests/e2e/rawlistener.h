// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "e2e/networknamespace.h"
#include "e2e/rawconnection.h"

// A plain listening socket in a namespace, for the program to connect out to.
class RawListener {
public:
    // Takes ownership of `fd`, which may be negative when no socket could be made; the destructor
    // then has nothing to close.
    explicit RawListener(int fd)
        : fd_(fd) {}
    ~RawListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    // Null on failure, with `problem` saying why.
    static std::unique_ptr<RawListener> ListenIn(const NetworkNamespace& network,
                                                 const QString& address, quint16 port,
                                                 QString& problem) {
        // Wrapped before it is checked, so that each failure below closes the socket on return.
        auto listener = std::make_unique<RawListener>(network.socket());
        // Lets bind succeed while connections of an earlier listener on this port are still in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(listener->fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr);
        // The checks stop at the first failure: bind must come before listen, or the kernel would
        // pick a port itself.
        if (listener->fd_ < 0 ||
            ::bind(listener->fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener->fd_, 5) != 0) {
            problem = QStringLiteral("cannot listen on %1:%2 in %3")
                          .arg(address)
                          .arg(port)
                          .arg(network.name());
            return nullptr;
        }
        return listener;
    }

    // The next connection made to it, or null when none came in time.
    std::unique_ptr<RawConnection> accept(int timeoutMs = 15000) {
        pollfd wait{fd_, POLLIN, 0};
        // 0 means the time ran out and -1 an error; both give null.
        if (::poll(&wait, 1, timeoutMs) != 1)
            return nullptr;
        // On Linux an accepted socket does not inherit the listener's non-blocking mode.
        // RawConnection needs it: its send() keeps its deadline by getting EAGAIN and polling,
        // where a blocking send would wait on a peer that reads nothing.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<RawConnection>(fd);
    }

private:
    int fd_ = -1;
};
