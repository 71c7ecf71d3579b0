// SPDX-License-Identifier: MIT
#include "link/link.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

#include "net/messagesplitter.h"
#include "platform/base/handlers.h"
#include "platform/base/visibletext.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/connection.h"

namespace {

// The connections that stand, as the partner rules see them, and the connections behind them.
struct Standing {
    QList<StandingConnection> paths;
    QList<Connection*> connections;

    void add(Connection* connection, StandingConnection::Way way) {
        paths.append({way, connection->peerAddress()});
        connections.append(connection);
    }
};

// Which of the connections count.
enum class WhichConnections {
    // Those whose end is not known yet.
    NotEnded,
    // Also those whose end is known but not yet handled: a send on one of them tells the player
    // the link is gone.
    Listed,
    // Only those whose peer the kernel does not know to have left: a newcomer must not wait on
    // a connection whose reset has merely not been read yet.
    NotLeft,
};

Standing StandingConnections(const ServerSocket& server, const ClientSocket& client,
                             WhichConnections counted = WhichConnections::NotEnded) {
    const auto counts = [counted](const Connection* c) {
        return counted == WhichConnections::Listed ||
               (counted == WhichConnections::NotEnded ? !c->hasEnded() : !c->peerHasLeft());
    };
    Standing standing;
    for (int i = 0; i < server.connectionCount(); ++i)
        if (Connection* const accepted = server.connection(i); counts(accepted))
            standing.add(accepted, StandingConnection::Way::Accepted);
    if (Connection* const out = client.isActive() ? client.connection() : nullptr;
        out && counts(out))
        standing.add(out, StandingConnection::Way::Outgoing);
    return standing;
}

Connection* LinkOf(const Standing& standing) {
    const qsizetype link = LinkIndex(standing.paths);
    return link < 0 ? nullptr : standing.connections.at(link);
}

Connection* LinkOf(const ServerSocket& server, const ClientSocket& client,
                   WhichConnections counted = WhichConnections::NotEnded) {
    return LinkOf(StandingConnections(server, client, counted));
}

// A newcomer from the partner's address is let in only once the partner's standing connections
// are known to live (it is then a stranger, or the partner calling back) or have ended; until
// then the kernel probes them. Having heard from the partner a moment before the newcomer came
// is as good: no computer starts again and calls within that moment, and a crowd of calls from
// one address then costs one probe a moment, not one each.
constexpr qint64 FreshAnswerMs = 2000;

} // namespace

Link::Link(quint16 listenPort, quint16 callPort, QObject* parent)
    : QObject(parent)
    , server_(new ServerSocket(listenPort, this))
    , client_(new ClientSocket(callPort, this)) {
    // TCP keeps no message boundaries: both endpoints cut what arrives into whole messages.
    server_->setSplitter(&TakeMessage);
    client_->setSplitter(&TakeMessage);
    server_->setAdmission(
        [this](const ServerSocket::Newcomer& newcomer) { return admit(newcomer); });
    OnSignal(server_, &ServerSocket::clientConnect, this,
             [this](Connection* connection) { arrived(connection); });
    OnSignal(server_, &ServerSocket::accept, this,
             [this](Connection* connection) { took(connection); });
    OnSignal(server_, &ServerSocket::clientRead, this,
             [this](Connection*, const QByteArray& message) {
                 emit received(StandingConnection::Way::Accepted, message);
             });
    OnSignal(server_, &ServerSocket::clientError, this,
             [this](Connection* connection, int number) { acceptedFailed(connection, number); });
    OnSignal(server_, &ServerSocket::clientDisconnect, this,
             [this](Connection* connection) { acceptedEnded(connection); });
    OnSignal(client_, &ClientSocket::connected, this, [this] { callStood(); });
    OnSignal(client_, &ClientSocket::disconnected, this, [this] { emit callEnded(); });
    OnSignal(client_, &ClientSocket::read, this, [this](const QByteArray& message) {
        emit received(StandingConnection::Way::Outgoing, message);
    });
    OnSignal(client_, &ClientSocket::error, this, [this] { emit callFailed(); });
}

void Link::listen() {
    client_->close();
    server_->open();
    showLink();
}

void Link::stopListening() {
    server_->close();
    showLink();
}

quint16 Link::listeningPort() const {
    return listening() ? server_->localPort() : 0;
}

bool Link::listening() const {
    return server_->isActive();
}

int Link::acceptedCount() const {
    return server_->connectionCount();
}

Connection* Link::acceptedConnection(int index) const {
    return server_->connection(index);
}

bool Link::calling() const {
    return client_->isActive();
}

void Link::setCallPort(quint16 port) {
    client_->setPort(port);
}

void Link::call(const QString& host, const QList<QHostAddress>& addresses) {
    host_ = host;
    client_->setHost(host, addresses);
    client_->setListeningPort(listeningPort());
    client_->open();
}

void Link::hangUp() {
    client_->close();
}

void Link::send(const QByteArray& bytes) {
    if (Connection* const link = LinkOf(*server_, *client_, WhichConnections::Listed))
        link->send(bytes);
}

Verdict Link::admit(const ServerSocket::Newcomer& newcomer) const {
    const Standing standing = StandingConnections(*server_, *client_, WhichConnections::NotLeft);
    QList<Connection*> partner;
    for (Connection* const connection : standing.connections)
        if (SameHost(connection->peerAddress(), newcomer.peer))
            partner.append(connection);
    const bool lives = std::all_of(partner.begin(), partner.end(), [&](const Connection* c) {
        return c->answeredSince(newcomer.arrived - FreshAnswerMs);
    });
    Verdict verdict = Admit(standing.paths, newcomer.peer,
                            lives ? PartnerLiveness::Lives : PartnerLiveness::Unknown,
                            newcomer.arrived, ownCall_);
    if (verdict.admission == Admission::Hold)
        for (Connection* const connection : partner)
            connection->checkAlive();
    return verdict;
}

void Link::arrived(Connection* connection) {
    // The partner calling back beside the player's own call is no new peer.
    if (LinkOf(*server_, *client_) == connection)
        emit peerArrived();
}

void Link::took(Connection* connection) {
    emit accepted();
    if (LinkOf(*server_, *client_) == connection) {
        showLink();
        return;
    }
    if (client_->isActive() &&
        SameHost(connection->peerAddress(), client_->connection()->peerAddress()))
        ownCall_.calledBack = true;
}

void Link::acceptedFailed(Connection* connection, int errorNumber) {
    if (LinkOf(*server_, *client_, WhichConnections::Listed) == connection) {
        emit partnerFailed(errorNumber);
        return;
    }
    failing_ = connection;
    failingNumber_ = errorNumber;
}

void Link::acceptedEnded(Connection* connection) {
    if (std::exchange(failing_, nullptr) == connection)
        emit failed(failingNumber_);
    showLink();
}

void Link::callStood() {
    // The player's own call chooses the partner: whoever else was let in meanwhile goes.
    const QHostAddress chosen = client_->connection()->peerAddress();
    ownCall_ = {QDeadlineTimer::current().deadline(), false};
    for (const Standing standing = StandingConnections(*server_, *client_);
         Connection* const accepted : standing.connections) {
        if (accepted == client_->connection())
            continue;
        if (ClosedByChoice(accepted->peerAddress(), chosen))
            server_->drop(accepted);
        else
            // Its call came while ours was being made: it was the one call back.
            ownCall_.calledBack = true;
    }
    showLink();
}

void Link::showLink() {
    const Connection* const link = LinkOf(*server_, *client_);
    if (!link) {
        emit changed(
            {server_->isActive() ? LinkState::Shown::Listening : LinkState::Shown::Nothing, {}});
        return;
    }
    if (link != client_->connection()) {
        emit changed({LinkState::Shown::Connected, link->remoteAddress()});
        return;
    }
    client_->lookupPeerName(this, [this](const QString& name) {
        // The link may have changed while the name was looked up. A computer whose address has
        // no name (one picked from the LAN's list, say) goes by the name the player chose; a
        // name is whatever the other side's resolver says, so it is shown written out.
        if (LinkOf(*server_, *client_) == client_->connection())
            emit changed({LinkState::Shown::Called, name.isEmpty() ? host_ : VisibleText(name)});
    });
}
