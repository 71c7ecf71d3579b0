// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include "link/linkstate.h"
#include "link/partner.h"
#include "platform/sockets/serversocket.h"

class ClientSocket;
class Connection;

// The link to the partner. It owns the listening endpoint and the player's own call, runs what
// they do through the partner rules (link/partner.h): who is let in, which connection the game
// goes over, what the player's own call closes, and tells the window only by signals, in
// values. Everything it tells comes while the endpoint's notification is handled, so a handler
// may run a modal loop, as the endpoints allow.
class Link : public QObject {
    Q_OBJECT

public:
    // Tests hand other ports in, so that copies run side by side.
    Link(quint16 listenPort, quint16 callPort, QObject* parent = nullptr);

    // Ends the player's own call, if any, and listens, if not yet; throws SocketFailure when
    // listening cannot start. Then tells what stands.
    void listen();
    // Stops listening, closing every accepted connection, and tells what stands.
    void stopListening();
    // The port listened on; 0 while not listening.
    quint16 listeningPort() const;

    // Calls `host`: at `addresses` when they are known already (found on the LAN), else at what
    // the name resolves to. Replaces a call still being made.
    void call(const QString& host, const QList<QHostAddress>& addresses);
    // Ends the player's own call while it stands: callEnded() comes before this returns.
    void hangUp();

    // Over the link only; with none the bytes go nowhere. Throws SocketFailure when the link can
    // take nothing, also once its end is known but not yet handled.
    void send(const QByteArray& bytes);

    bool listening() const;
    // The connections accepted and not yet handled as ended, partner or not; the oldest first.
    int acceptedCount() const;
    Connection* acceptedConnection(int index) const;
    // Whether the player's own call is being made or stands.
    bool calling() const;
    // The port the next call goes to; tests call copies that listen elsewhere.
    void setCallPort(quint16 port);

signals:
    // A message from a peer, on a connection it made (Accepted) or the player's own call.
    void received(StandingConnection::Way way, const QByteArray& message);
    // What stands, as the status bar shows it. For the player's own call it comes once the
    // peer's name has been looked up.
    void changed(const LinkState& state);
    // A peer that called is the link: a new conversation.
    void peerArrived();
    // The listening endpoint took a connection in, partner or not.
    void accepted();
    // The player's own call failed: its host not found, no address answering, or the connection
    // ended by a failure.
    void callFailed();
    // The player's own call ended, or came to nothing before it stood.
    void callEnded();
    // The partner's accepted connection failed, with its errno: a box opening on its own would
    // take the keys of a line being typed.
    void partnerFailed(int errorNumber);
    // Another accepted connection failed, with its errno, once it has left the list.
    void failed(int errorNumber);

private:
    Verdict admit(const ServerSocket::Newcomer& newcomer) const;
    void arrived(Connection* connection);
    void took(Connection* connection);
    void acceptedFailed(Connection* connection, int errorNumber);
    void acceptedEnded(Connection* connection);
    void callStood();
    // Tells what stands; the name of the player's own call is looked up first.
    void showLink();

    ServerSocket* const server_;
    ClientSocket* const client_;
    // The host the player last called.
    QString host_;
    // The player's last call that stood, for the partner calling back beside it.
    OwnCall ownCall_;
    // An accepted connection that failed, not the partner's, told once it has left the list.
    Connection* failing_ = nullptr;
    int failingNumber_ = 0;
};
