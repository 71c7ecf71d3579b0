// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSocket>

// The number both endpoints report for a failure Qt reports: a Linux errno value, where the
// program once reported Winsock ones. RemoteHostClosedError counts as a reset.
int SocketErrorNumber(QAbstractSocket::SocketError error);
