// SPDX-License-Identifier: MIT
#include "support/plainsockets.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <QTest>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Gives tests a port without a listener, a wait until sent bytes are through, and a way to end a
// connection with a reset.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WaitUntilSent(QAbstractSocket& socket) {
    return QTest::qWaitFor(
        [&] {
            // Moves Qt's buffer into the kernel first; SIOCOUTQ then counts what the kernel still
            // holds, unacknowledged bytes included.
            socket.flush();
            int unsent = 0;
            return socket.bytesToWrite() == 0 &&
                   ::ioctl(static_cast<int>(socket.socketDescriptor()), SIOCOUTQ, &unsent) == 0 &&
                   unsent == 0;
        },
        30000);
}

void ResetAndClose(QAbstractSocket& socket) {
    const linger now{1, 0};
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                 sizeof now);
    socket.abort();
}
