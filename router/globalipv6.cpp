// SPDX-License-Identifier: MIT
#include "router/globalipv6.h"

#include <algorithm>

bool IsGlobalIPv6(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv6Protocol &&
           address.isInSubnet(QHostAddress(QStringLiteral("2000::")), 3);
}

bool HasGlobalIPv6(const QList<QHostAddress>& addresses) {
    return std::any_of(addresses.begin(), addresses.end(), IsGlobalIPv6);
}
