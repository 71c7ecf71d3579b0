// SPDX-License-Identifier: MIT
#include "router/internetaddress.h"

#include <array>
#include <utility>

namespace {

// IPv4 ranges no friend on the internet can call.
bool NotPublic(const QHostAddress& address) {
    static const std::array<std::pair<const char*, int>, 10> ranges{{
        {"0.0.0.0", 8},
        {"10.0.0.0", 8},
        {"100.64.0.0", 10},
        {"127.0.0.0", 8},
        {"169.254.0.0", 16},
        {"172.16.0.0", 12},
        {"192.0.0.0", 24},
        {"192.168.0.0", 16},
        {"224.0.0.0", 4},
        {"240.0.0.0", 4},
    }};
    for (const auto& [network, length] : ranges)
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(network)), length))
            return true;
    return false;
}

} // namespace

InternetAddress ReadInternetAddress(const QString& text) {
    using Outcome = PortAnswer::Outcome;
    const QHostAddress address(text.trimmed());
    if (address.protocol() != QAbstractSocket::IPv4Protocol || address == QHostAddress::AnyIPv4)
        return {{}, Outcome::NoInternetAddress};
    if (NotPublic(address))
        return {{}, Outcome::NotPublic};
    return {address, {}};
}
