// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

class QAbstractSocket;

// A port nobody listens on: the OS hands it out, then it is given back.
quint16 ClosedPort();

// Waits until every byte written has left this end: Qt's buffer and the kernel's send queue are
// empty, so that a reset after it loses nothing on its way out. False if that never happened.
bool WaitUntilSent(QAbstractSocket& socket);

// Closing with a zero linger time makes the kernel send a reset instead of a FIN.
void ResetAndClose(QAbstractSocket& socket);
