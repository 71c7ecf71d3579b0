// Listening, connecting out, the status texts and sending to the peer.
#include "app/unit1.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QStringListModel>
#include <QTimer>

#include <chrono>

#include "app/localipbox.h"
#include "lan/responder.h"
#include "net/localaddress.h"
#include "net/messagesplitter.h"
#include "platform/clientsocket.h"
#include "platform/codepage.h"
#include "platform/connection.h"
#include "platform/handlers.h"
#include "platform/inputquery.h"
#include "platform/messagebox.h"
#include "platform/serversocket.h"
#include "platform/shell.h"
#include "platform/socketerror.h"
#include "ui_unit1.h"

namespace {

const QString Listening = QStringLiteral("Listening...");
const QString ConnectedTo = QStringLiteral("Connected to: ");
// A peer that comes and goes a thousand times must not start the player a thousand times.
constexpr std::chrono::seconds SoundPause{5};

// While this copy is linked to a peer, a third must not get in between: it would read the chat
// and take the moves meant for the partner. The partner itself may come back from its address,
// after a restart or when both sides connected at once.
ServerSocket::Admission Admit(const ServerSocket& server, const ClientSocket& client,
                              const QHostAddress& peer) {
    using Admission = ServerSocket::Admission;
    const Connection* const out = client.isActive() ? client.connection() : nullptr;
    bool linked = out && !out->hasEnded();
    const bool partnerOut = linked && Connection::IsFrom(out->peerAddress(), peer);
    for (int i = 0; i < server.connectionCount(); ++i) {
        const Connection* const accepted = server.connection(i);
        if (accepted->hasEnded())
            continue;
        if (Connection::IsFrom(accepted->peerAddress(), peer))
            return Admission::Replace;
        linked = true;
    }
    return !linked || partnerOut ? Admission::Take : Admission::Refuse;
}

} // namespace

void TForm1::CreateSockets(quint16 listenPort, quint16 connectPort) {
    ServerSocket1 = new ServerSocket(listenPort, this);
    ClientSocket1 = new ClientSocket(connectPort, this);
    // TCP keeps no message boundaries: both endpoints cut what arrives into whole messages.
    ServerSocket1->setSplitter(&TakeMessage);
    ClientSocket1->setSplitter(&TakeMessage);
    ServerSocket1->setAdmission(
        [this](const QHostAddress& peer) { return Admit(*ServerSocket1, *ClientSocket1, peer); });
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
            [this] { foundNames->setStringList(lan->found().names()); });
    // Once the window is up: the bus's greeting is a round trip start-up need not wait for.
    QTimer::singleShot(0, lan, &Responder::start);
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
        SetStatusText(Listening);
    } else {
        if (ServerSocket1->isActive())
            ServerSocket1->close();
        SetStatusText(QString());
    }
}

void TForm1::SendToPeer(const QString& text) {
    const QByteArray bytes = ToCodePage(text);
    // The oldest accepted peer while there is one; once all have left, the outgoing connection.
    if (IsServer && ServerSocket1->connectionCount() > 0)
        ServerSocket1->connection(0)->send(bytes);
    else
        ClientSocket1->send(bytes);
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

void TForm1::ServerSocket1ClientConnect(Connection*) {
    ui->memo1->clearLines();
    if (!soundPause.hasExpired())
        return;
    soundPause.setRemainingTime(SoundPause);
    OpenWithDefaultAction(QStringLiteral("01.mp3"));
}

void TForm1::ServerSocket1Accept(Connection* Socket) {
    IsServer = true;
    SetStatusText(ConnectedTo + Socket->remoteAddress());
}

void TForm1::ServerSocket1ClientDisconnect(Connection*) {
    // Once the last accepted peer has gone, the status names what is left.
    if (ServerSocket1->connectionCount() > 0)
        return;
    if (ClientSocket1->isActive())
        ClientSocket1->lookupPeerName(this, [this](const QString& name) {
            // A peer accepted meanwhile has named itself already.
            if (ServerSocket1->connectionCount() == 0)
                SetStatusText(ConnectedTo + name);
        });
    else if (ServerSocket1->isActive())
        SetStatusText(Listening);
}

void TForm1::ClientSocket1Connect() {
    ClientSocket1->lookupPeerName(
        this, [this](const QString& name) { SetStatusText(ConnectedTo + name); });
}

void TForm1::ClientSocket1Disconnect() {
    ToggleListening();
}

void TForm1::ClientSocket1Error(int& ErrorCode) {
    ui->memo1->appendLine(QStringLiteral("Error connecting to : ") + PeerHost);
    ErrorCode = 0;
}
