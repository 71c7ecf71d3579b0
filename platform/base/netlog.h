// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// Connections made, refused and ended, and the lookups behind them, for a player whose
// connection fails: silent unless QT_LOGGING_RULES="tavlinor.net.debug=true". Every message is
// a debug one, one line, with the peer's address and port where known, and never a byte that
// went over a connection.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

// "192.0.2.1:1024", "[2001:db8::1]:1024"; a peer without an address is said to be gone.
QString PeerText(const QString& address, quint16 port);

// "errno 111 (Connection refused)".
QString ErrnoText(int number);
