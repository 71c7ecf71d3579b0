// SPDX-License-Identifier: MIT
// The socket handlers: listening, connecting out, the status texts, sending to the peer and
// what it sends.
#include "app/unit1.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QStringListModel>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/firstframe.h"
#include "app/localipbox.h"
#include "lan/responder.h"
#include "net/localaddress.h"
#include "net/messagesplitter.h"
#include "net/partner.h"
#include "platform/base/codepage.h"
#include "platform/base/handlers.h"
#include "platform/base/listrows.h"
#include "platform/base/shell.h"
#include "platform/base/visibletext.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/connection.h"
#include "platform/sockets/serversocket.h"
#include "platform/sockets/socketerror.h"
#include "platform/widgets/inputquery.h"
#include "platform/widgets/messagebox.h"
#include "ui_unit1.h"

namespace {

const QString Listening = QStringLiteral("Listening...");
const QString ConnectedTo = QStringLiteral("Connected to: ");
// A peer that comes and goes a thousand times must not start the player a thousand times.
constexpr std::chrono::seconds SoundPause{5};

// The connections that stand, as the partner rules see them, and the connections behind them.
struct Standing {
    QList<Path> paths;
    QList<Connection*> connections;

    void add(Connection* connection, Path::Way way) {
        paths.append({way, connection->peerAddress()});
        connections.append(connection);
    }
};

// Which of the connections count.
enum class Counted {
    // Those whose end is not known yet.
    Standing,
    // Also those whose end is known but not yet handled: a send on one of them tells the player
    // the link is gone.
    Listed,
    // Only those whose peer the kernel does not know to have left: a newcomer must not wait on
    // a connection whose reset has merely not been read yet.
    Live,
};

Standing StandingConnections(const ServerSocket& server, const ClientSocket& client,
                             Counted counted = Counted::Standing) {
    const auto counts = [counted](const Connection* c) {
        return counted == Counted::Listed ||
               (counted == Counted::Standing ? !c->hasEnded() : !c->peerHasLeft());
    };
    Standing standing;
    for (int i = 0; i < server.connectionCount(); ++i)
        if (Connection* const accepted = server.connection(i); counts(accepted))
            standing.add(accepted, Path::Way::Accepted);
    if (Connection* const out = client.isActive() ? client.connection() : nullptr;
        out && counts(out))
        standing.add(out, Path::Way::Outgoing);
    return standing;
}

Connection* Link(const Standing& standing) {
    const qsizetype link = LinkIndex(standing.paths);
    return link < 0 ? nullptr : standing.connections.at(link);
}

// A newcomer from the partner's address is let in only once the partner's standing connections
// are known to live (it is then a stranger, or the partner calling back) or have ended; until
// then the kernel probes them. Having heard from the partner a moment before the newcomer came
// is as good: no computer starts again and calls within that moment, and a crowd of calls from
// one address then costs one probe a moment, not one each.
constexpr qint64 FreshAnswerMs = 2000;

ServerSocket::Decision AdmitNewcomer(const ServerSocket& server, const ClientSocket& client,
                                     const OwnCall& call, const ServerSocket::Newcomer& newcomer) {
    const Standing standing = StandingConnections(server, client, Counted::Live);
    QList<Connection*> partner;
    for (Connection* const connection : standing.connections)
        if (SameHost(connection->peerAddress(), newcomer.peer))
            partner.append(connection);
    const bool lives = std::all_of(partner.begin(), partner.end(), [&](const Connection* c) {
        return c->answeredSince(newcomer.arrived - FreshAnswerMs);
    });
    Verdict verdict =
        Judge(standing.paths, newcomer.peer,
              lives ? PartnerLiveness::Lives : PartnerLiveness::Unknown, newcomer.arrived, call);
    switch (verdict.admission) {
    case Admission::Take:
        return {ServerSocket::Admission::Take, std::move(verdict.reason)};
    case Admission::Refuse:
        return {ServerSocket::Admission::Refuse, std::move(verdict.reason)};
    case Admission::Check:
        break;
    }
    for (Connection* const connection : partner)
        connection->checkAlive();
    return {ServerSocket::Admission::Hold, std::move(verdict.reason)};
}

} // namespace

void TForm1::CreateSockets(quint16 listenPort, quint16 connectPort) {
    ServerSocket1 = new ServerSocket(listenPort, this);
    ClientSocket1 = new ClientSocket(connectPort, this);
    // TCP keeps no message boundaries: both endpoints cut what arrives into whole messages.
    ServerSocket1->setSplitter(&TakeMessage);
    ClientSocket1->setSplitter(&TakeMessage);
    ServerSocket1->setAdmission([this](const ServerSocket::Newcomer& newcomer) {
        return AdmitNewcomer(*ServerSocket1, *ClientSocket1, ownCall, newcomer);
    });
}

void TForm1::ConnectSocketHandlers() {
    OnSignal(ServerSocket1, &ServerSocket::clientConnect, this,
             [this](Connection* socket) { ServerSocket1ClientConnect(socket); });
    OnSignal(ServerSocket1, &ServerSocket::accept, this,
             [this](Connection* socket) { ServerSocket1Accept(socket); });
    OnSignal(ServerSocket1, &ServerSocket::clientRead, this,
             [this](Connection* socket, const QByteArray& message) {
                 ServerSocket1ClientRead(socket, message);
             });
    OnSignal(ServerSocket1, &ServerSocket::clientError, this,
             [this](Connection* socket, int& errorCode) {
                 ServerSocket1ClientError(socket, errorCode);
             });
    OnSignal(ServerSocket1, &ServerSocket::clientDisconnect, this,
             [this](Connection* socket) { ServerSocket1ClientDisconnect(socket); });
    OnSignal(ClientSocket1, &ClientSocket::connected, this, [this] { ClientSocket1Connect(); });
    OnSignal(ClientSocket1, &ClientSocket::disconnected, this,
             [this] { ClientSocket1Disconnect(); });
    OnSignal(ClientSocket1, &ClientSocket::read, this,
             [this](const QByteArray& message) { ClientSocket1Read(message); });
    OnSignal(ClientSocket1, &ClientSocket::error, this,
             [this](ClientSocket::ErrorEvent, int& errorCode) { ClientSocket1Error(errorCode); });
}

void TForm1::FollowLan() {
    lan = new Responder(this);
    foundNames = new QStringListModel(this);
    connect(lan, &Responder::foundChanged, this,
            [this] { ChangeRowsInPlace(*foundNames, lan->found().names()); });
    // Once the window is on the screen: the bus's greeting is a round trip start-up need not
    // wait for.
    AfterFirstFrame(*this, [this] { lan->start(); });
}

void TForm1::UpdateAnnouncement() {
    lan->setAnnounced(ServerSocket1->isActive() ? ServerSocket1->localPort() : 0);
}

void TForm1::ToggleListening() {
    // Also when listening failed to start.
    const auto announce = qScopeGuard([this] { UpdateAnnouncement(); });
    ListenToggle = !ListenToggle;
    if (ListenToggle) {
        ClientSocket1->close();
        ServerSocket1->open();
        ShowLink();
    } else {
        if (ServerSocket1->isActive())
            ServerSocket1->close();
        SetStatusText(QString());
    }
}

void TForm1::SendToPeer(const QString& text) {
    // Over the link only; with none, the text goes nowhere.
    if (Connection* const link =
            Link(StandingConnections(*ServerSocket1, *ClientSocket1, Counted::Listed)))
        link->send(ToCodePage(text));
}

void TForm1::ShowLink() {
    const Standing standing = StandingConnections(*ServerSocket1, *ClientSocket1);
    const Connection* const link = Link(standing);
    if (!link) {
        SetStatusText(ServerSocket1->isActive() ? Listening : QString());
        return;
    }
    if (link != ClientSocket1->connection()) {
        SetStatusText(ConnectedTo + link->remoteAddress());
        return;
    }
    ClientSocket1->lookupPeerName(this, [this](const QString& name) {
        // The link may have changed while the name was looked up. A computer whose address has
        // no name (one picked from the LAN's list, say) goes by the name the player chose; a
        // name is whatever the other side's resolver says, so it is shown written out.
        if (Link(StandingConnections(*ServerSocket1, *ClientSocket1)) ==
            ClientSocket1->connection())
            SetStatusText(ConnectedTo +
                          (name.isEmpty() ? ClientSocket1->host() : VisibleText(name)));
    });
}

void TForm1::Button3Click() {
    if (ClientSocket1->isActive())
        ClientSocket1->close();
    QString host = PeerHost;
    if (!InputQuery(QStringLiteral("Computer to connect to"), QStringLiteral("Address Name:"), host,
                    foundNames))
        return;
    PeerHost = host;
    if (PeerHost.isEmpty())
        return;
    // A computer found on the LAN is called at the addresses found with it, so that its name
    // need not resolve.
    ClientSocket1->setHost(PeerHost, lan->found().addresses(PeerHost));
    ClientSocket1->setListeningPort(ServerSocket1->isActive() ? ServerSocket1->localPort() : 0);
    ClientSocket1->open();
    ListenToggle = false;
}

void TForm1::Button2Click() {
    const QHostInfo own = QHostInfo::fromName(QHostInfo::localHostName());
    const QHostAddress address = LocalIPAddress(own, QNetworkInterface::allAddresses());
    if (address.isNull()) {
        const int number = SocketErrorNumber(QAbstractSocket::HostNotFoundError);
        throw Error(QStringLiteral("Socket Error # %1\n%2").arg(number).arg(own.errorString()));
    }
    if (localIPBox)
        localIPBox->show(address.toString());
    else
        ShowMessage(address.toString());
}

void TForm1::useRouter(HomeRouter* router) {
    localIPBox = new LocalIPBox(router, this);
}

void TForm1::ServerSocket1ClientConnect(Connection* Socket) {
    // The partner calling back beside the player's own call is no new peer.
    if (Link(StandingConnections(*ServerSocket1, *ClientSocket1)) != Socket)
        return;
    ui->memo1->clearLines();
    if (!soundPause.hasExpired())
        return;
    soundPause.setRemainingTime(SoundPause);
    OpenWithDefaultAction(QStringLiteral("01.mp3"));
}

void TForm1::ServerSocket1Accept(Connection* Socket) {
    IsServer = true;
    if (Link(StandingConnections(*ServerSocket1, *ClientSocket1)) == Socket) {
        SetStatusText(ConnectedTo + Socket->remoteAddress());
        return;
    }
    if (ClientSocket1->isActive() &&
        SameHost(Socket->peerAddress(), ClientSocket1->connection()->peerAddress()))
        ownCall.calledBack = true;
}

void TForm1::ServerSocket1ClientRead(Connection*, const QByteArray& message) {
    HandleReceivedMessage(message);
}

void TForm1::ClientSocket1Read(const QByteArray& message) {
    HandleReceivedMessage(message);
}

void TForm1::ServerSocket1ClientDisconnect(Connection*) {
    ShowLink();
}

void TForm1::ServerSocket1ClientError(Connection* Socket, int& ErrorCode) {
    // The partner's failing link is told in the chat, as the player's own call's is: a box
    // opening on its own would take the keys of a line being typed.
    if (Link(StandingConnections(*ServerSocket1, *ClientSocket1, Counted::Listed)) != Socket)
        return;
    ui->memo1->appendLine(AsyncSocketErrorMessage(ErrorCode));
    ErrorCode = 0;
}

void TForm1::ClientSocket1Connect() {
    // The player's own call chooses the partner: whoever else was let in meanwhile goes.
    const QHostAddress chosen = ClientSocket1->connection()->peerAddress();
    ownCall = {QDeadlineTimer::current().deadline(), false};
    for (const Standing standing = StandingConnections(*ServerSocket1, *ClientSocket1);
         Connection* const accepted : standing.connections) {
        if (accepted == ClientSocket1->connection())
            continue;
        if (ClosedByChoice(accepted->peerAddress(), chosen))
            ServerSocket1->drop(accepted);
        else
            // Its call came while ours was being made: it was the one call back.
            ownCall.calledBack = true;
    }
    ShowLink();
}

void TForm1::ClientSocket1Disconnect() {
    ToggleListening();
}

void TForm1::ClientSocket1Error(int& ErrorCode) {
    ui->memo1->appendLine(QStringLiteral("Error connecting to : ") + PeerHost);
    ErrorCode = 0;
}
