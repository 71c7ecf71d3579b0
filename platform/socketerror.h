#pragma once

#include <QAbstractSocket>
#include <QString>

class QHostAddress;
class QTcpSocket;

// What both endpoints share about failures: the numbers they report (Linux errno values, where
// the program once reported Winsock ones), the texts of its socket messages, and telling a reset
// from a normal close.

// The errno that stands for a failure Qt reports; RemoteHostClosedError counts as a reset.
int SocketErrorNumber(QAbstractSocket::SocketError error);

// "Windows socket error: <description> (<number>), on API '<api>'".
QString SocketErrorMessage(int number, const QString& api);

// What the error box says about a failure no handler took care of.
QString AsyncSocketErrorMessage(int number);

// Qt reports a reset as a normal remote close and shuts its descriptor before saying so; a
// duplicate descriptor keeps the connection, so its end state can still be read. -1 on failure.
int WatchSocket(qintptr descriptor);
bool EndedByReset(int watch);
void EndWatch(int& watch);

// Lets queued bytes go out, then closes and deletes the socket (no parent: it may outlive the
// endpoint that wrote them); gives up on a peer that stops reading.
void CloseAfterFlush(QTcpSocket* socket);

// The peer's address in dotted form, also when the socket holds it IPv4-mapped.
QString DottedAddress(const QHostAddress& address);
