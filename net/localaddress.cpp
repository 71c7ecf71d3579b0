#include "net/localaddress.h"

#include <algorithm>

namespace {

bool IsIPv4(const QHostAddress& a) {
    return a.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

QHostAddress ReachableAddress(const QList<QHostAddress>& ofOwnName,
                              const QList<QHostAddress>& ofInterfaces) {
    for (const QList<QHostAddress>* list : {&ofOwnName, &ofInterfaces}) {
        const auto found = std::find_if(list->begin(), list->end(), [](const QHostAddress& a) {
            return IsIPv4(a) && !a.isLoopback();
        });
        if (found != list->end())
            return *found;
    }
    for (const QList<QHostAddress>* list : {&ofOwnName, &ofInterfaces}) {
        const auto found = std::find_if(list->begin(), list->end(), IsIPv4);
        if (found != list->end())
            return *found;
    }
    return {};
}
