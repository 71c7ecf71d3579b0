// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// The IPv4 default gateway in a routing table as Linux writes it in /proc/net/route (the route
// with the lowest metric, as the kernel takes it); null when there is none.
QHostAddress DefaultGateway(const QByteArray& routeTable);
// The default gateway of this computer now.
QHostAddress DefaultGateway();

// Whether `url` names `gateway` by its address: the only router whose answers are believed is the
// one this computer's traffic goes through.
bool OnGateway(const QString& url, const QHostAddress& gateway);
