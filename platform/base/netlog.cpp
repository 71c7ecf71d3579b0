// SPDX-License-Identifier: MIT
#include "platform/base/netlog.h"

#include <cstring>

// Only debug messages are written to it, so that without a rule nothing shows.
Q_LOGGING_CATEGORY(lcNet, "tavlinor.net", QtWarningMsg)

QString PeerText(const QString& address, quint16 port) {
    // A peer that reset its connection before it was accepted has left no address behind.
    if (address.isEmpty())
        return QStringLiteral("a peer already gone");
    return address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(address).arg(port)
                                              : QStringLiteral("%1:%2").arg(address).arg(port);
}

QString ErrnoText(int number) {
    return QStringLiteral("errno %1 (%2)")
        .arg(number)
        .arg(QString::fromLocal8Bit(std::strerror(number)));
}
