// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QList>

class QHostInfo;

// The address a peer can reach this computer at: the first IPv4 address of its own name that is
// not loopback (Debian names itself 127.0.1.1), else the first non-loopback IPv4 address of its
// interfaces, else a loopback one. Null when there is no IPv4 address at all.
QHostAddress ReachableAddress(const QList<QHostAddress>& ofOwnName,
                              const QList<QHostAddress>& ofInterfaces);

// What "LocalIP" shows, given the lookup of the computer's own name and the addresses of its
// interfaces. A name that does not resolve (a container, a renamed machine, no DNS) leaves the
// interfaces: the first non-loopback IPv4 address, else loopback. Null when there is no IPv4
// address at all.
QHostAddress LocalIPAddress(const QHostInfo& ownName, const QList<QHostAddress>& ofInterfaces);
