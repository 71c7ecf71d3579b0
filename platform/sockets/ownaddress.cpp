// SPDX-License-Identifier: MIT
#include "platform/sockets/ownaddress.h"

#include <algorithm>

QHostAddress CanonicalAddress(const QHostAddress& address) {
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(ipv4);
    QHostAddress canonical = address;
    canonical.setScopeId(QString());
    return canonical;
}

bool NeverAnotherComputer(const QHostAddress& address) {
    const QHostAddress canonical = CanonicalAddress(address);
    return canonical.isNull() || canonical.isLoopback() || canonical.isMulticast() ||
           canonical == QHostAddress(QHostAddress::AnyIPv4) ||
           canonical == QHostAddress(QHostAddress::AnyIPv6);
}

bool IsThisComputer(const QHostAddress& address, const QList<QHostAddress>& own) {
    if (NeverAnotherComputer(address))
        return true;
    const QHostAddress canonical = CanonicalAddress(address);
    // Each entry is folded too: fe80::1%eth0 in `own` would otherwise not equal the scopeless
    // fe80::1.
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& mine) {
        return CanonicalAddress(mine) == canonical;
    });
}
