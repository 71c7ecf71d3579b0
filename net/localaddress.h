#pragma once

#include <QHostAddress>
#include <QList>

// The address a peer can reach this computer at: the first IPv4 address of its own name that is
// not loopback (Debian names itself 127.0.1.1), else the first non-loopback IPv4 address of its
// interfaces, else a loopback one. Null when there is no IPv4 address at all.
QHostAddress ReachableAddress(const QList<QHostAddress>& ofOwnName,
                              const QList<QHostAddress>& ofInterfaces);
