// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSocket>
#include <QString>

// What both endpoints share about failures: the numbers they report (Linux errno values, where
// the program once reported Winsock ones) and the texts of its socket messages.

// The errno that stands for a failure Qt reports; RemoteHostClosedError counts as a reset.
int SocketErrorNumber(QAbstractSocket::SocketError error);

// "Windows socket error: <description> (<number>), on API '<api>'".
QString SocketErrorMessage(int number, const QString& api);

// What is reported of a failure no handler took care of.
QString AsyncSocketErrorMessage(int number);
