// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QList>

// Whether `address` is a global unicast IPv6 address (2000::/3), one that a computer anywhere on
// the internet can call once the firewalls let it; link-local, unique-local, loopback, mapped
// IPv4 and multicast addresses are not.
bool IsGlobalIPv6(const QHostAddress& address);
// Whether any of `addresses` is.
bool HasGlobalIPv6(const QList<QHostAddress>& addresses);
