// SPDX-License-Identifier: MIT
#include "net/localaddress.h"

#include <QHostInfo>

#include <algorithm>

namespace {

// Picks one IPv4 address by running the same ordered search up to twice over both lists, first
// with the strict test and then with the looser one. A loopback address in the first list
// therefore never beats a reachable one in the second.
bool IsIPv4(const QHostAddress& a) {
    return a.protocol() == QAbstractSocket::IPv4Protocol;
}

bool IsReachableIPv4(const QHostAddress& a) {
    return IsIPv4(a) && !a.isLoopback();
}

template <typename Test>
QHostAddress FirstOf(std::initializer_list<const QList<QHostAddress>*> lists, Test test) {
    for (const QList<QHostAddress>* list : lists) {
        const auto found = std::find_if(list->begin(), list->end(), test);
        if (found != list->end())
            return *found;
    }
    // A default QHostAddress is null, which ReachableAddress reads as no match.
    return {};
}

} // namespace

QHostAddress ReachableAddress(const QList<QHostAddress>& ofOwnName,
                              const QList<QHostAddress>& ofInterfaces) {
    const QHostAddress reachable = FirstOf({&ofOwnName, &ofInterfaces}, IsReachableIPv4);
    // This second search runs only when neither list holds a non-loopback IPv4 address, so
    // whatever it finds is loopback.
    return reachable.isNull() ? FirstOf({&ofOwnName, &ofInterfaces}, IsIPv4) : reachable;
}

QHostAddress LocalIPAddress(const QHostInfo& ownName, const QList<QHostAddress>& ofInterfaces) {
    // A name that does not resolve still leaves the computer its own addresses.
    return ReachableAddress(ownName.error() == QHostInfo::NoError ? ownName.addresses()
                                                                  : QList<QHostAddress>{},
                            ofInterfaces);
}
