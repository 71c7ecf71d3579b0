// SPDX-License-Identifier: MIT
#include "support/plainsockets.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "support/rawconnection.h"

// Lets tests pick a port with no listener, drain a Qt socket's two send buffers, and end a
// connection with a reset.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WaitUntilSent(QAbstractSocket& socket) {
    constexpr int WaitMs = 30000;
    return WaitLettingEventsRun(
               [&] {
                   socket.flush();
                   return socket.bytesToWrite() == 0;
               },
               WaitMs) &&
           KernelSentAll(static_cast<int>(socket.socketDescriptor()), WaitMs);
}

void ResetAndClose(QAbstractSocket& socket) {
    // Has to come before abort(), which closes the descriptor this option is set on.
    ResetOnClose(static_cast<int>(socket.socketDescriptor()));
    socket.abort();
}
