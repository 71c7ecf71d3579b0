// SPDX-License-Identifier: MIT
// The socket handlers: the link's news on the screen, the Connect dialog, the LAN's list,
// "LocalIP" and the connect sound.
#include "app/unit1.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QStringListModel>

#include <chrono>

#include "app/firstframe.h"
#include "app/linkwords.h"
#include "app/localipreport.h"
#include "lan/landiscovery.h"
#include "link/link.h"
#include "net/localaddress.h"
#include "platform/base/codepage.h"
#include "platform/base/handlers.h"
#include "platform/base/listrows.h"
#include "platform/base/shell.h"
#include "platform/sockets/socketerror.h"
#include "platform/widgets/inputquery.h"
#include "platform/widgets/messagebox.h"
#include "ui_unit1.h"

namespace {

// A peer that comes and goes a thousand times must not start the player a thousand times.
constexpr std::chrono::seconds SoundPause{5};

} // namespace

void TForm1::ConnectSocketHandlers() {
    OnSignal(PeerLink, &Link::peerArrived, this, [this] { ServerSocket1ClientConnect(); });
    OnSignal(PeerLink, &Link::accepted, this, [this] { ServerSocket1Accept(); });
    OnSignal(PeerLink, &Link::received, this,
             [this](StandingConnection::Way way, const QByteArray& message) {
                 if (way == StandingConnection::Way::Accepted)
                     ServerSocket1ClientRead(message);
                 else
                     ClientSocket1Read(message);
             });
    OnSignal(PeerLink, &Link::changed, this, [this](const LinkState& state) {
        if (state.shown == LinkState::Shown::Called)
            ClientSocket1Connect(state);
        else
            ShowLink(state);
    });
    OnSignal(PeerLink, &Link::partnerFailed, this,
             [this](int number) { ServerSocket1ClientError(number); });
    OnSignal(PeerLink, &Link::failed, this,
             [](int number) { ReportError(LinkWords::AsyncFailure(number)); });
    OnSignal(PeerLink, &Link::callFailed, this, [this] { ClientSocket1Error(); });
    OnSignal(PeerLink, &Link::callEnded, this, [this] { ClientSocket1Disconnect(); });
}

void TForm1::FollowLan() {
    lan = new LanDiscovery(this);
    foundNames = new QStringListModel(this);
    connect(lan, &LanDiscovery::foundChanged, this,
            [this] { ChangeRowsInPlace(*foundNames, lan->found().names()); });
    // Once the window is on the screen: the bus's greeting is a round trip start-up need not
    // wait for.
    AfterFirstFrame(*this, [this] { lan->start(); });
}

void TForm1::UpdateAnnouncement() {
    lan->setAnnounced(PeerLink->listeningPort());
}

void TForm1::ToggleListening() {
    // Also when listening failed to start.
    const auto announce = qScopeGuard([this] { UpdateAnnouncement(); });
    ListenToggle = !ListenToggle;
    if (ListenToggle)
        Spoken([this] { PeerLink->listen(); });
    else
        PeerLink->stopListening();
}

void TForm1::SendToPeer(const QString& text) {
    Spoken([&] { PeerLink->send(ToCodePage(text)); });
}

void TForm1::ShowLink(const LinkState& state) {
    SetStatusText(LinkWords::Status(state));
}

void TForm1::Button3Click() {
    PeerLink->hangUp();
    QString host = PeerHost;
    if (!InputQuery(tr("Computer to connect to"), tr("Address Name:"), host, foundNames))
        return;
    PeerHost = host;
    if (PeerHost.isEmpty())
        return;
    // A computer found on the LAN is called at the addresses found with it, so that its name
    // need not resolve.
    PeerLink->call(PeerHost, lan->found().addresses(PeerHost));
    ListenToggle = false;
}

void TForm1::Button2Click() {
    // Two presses while the name is looked up give one box: the same text while it is open
    // counts as seen, and the router's box is on its way once.
    QHostInfo::lookupHost(QHostInfo::localHostName(), this,
                          [this](const QHostInfo& own) { Guarded([&] { ShowLocalIP(own); }); });
}

void TForm1::ShowLocalIP(const QHostInfo& own) {
    const QHostAddress address = LocalIPAddress(own, QNetworkInterface::allAddresses());
    if (address.isNull())
        throw Error(LinkWords::NoLocalAddress(SocketErrorNumber(QAbstractSocket::HostNotFoundError),
                                              own.errorString()));
    if (localIPReport)
        localIPReport->show(address.toString());
    else
        ShowMessage(address.toString());
}

void TForm1::useRouter(HomeRouter* router) {
    localIPReport = new LocalIPReport(router, this);
}

void TForm1::ServerSocket1ClientConnect() {
    ui->memo1->clearLines();
    if (!soundPause.hasExpired())
        return;
    soundPause.setRemainingTime(SoundPause);
    OpenWithDefaultAction(QStringLiteral("01.mp3"));
}

void TForm1::ServerSocket1Accept() {
    IsServer = true;
}

void TForm1::ServerSocket1ClientRead(const QByteArray& message) {
    HandleReceivedMessage(message);
}

void TForm1::ClientSocket1Read(const QByteArray& message) {
    HandleReceivedMessage(message);
}

void TForm1::ServerSocket1ClientError(int ErrorNumber) {
    // Told in the chat, as the player's own call's failure is.
    ui->memo1->appendLine(LinkWords::AsyncFailure(ErrorNumber));
}

void TForm1::ClientSocket1Connect(const LinkState& state) {
    // The peer's name, looked up by the link once the call stood.
    ShowLink(state);
}

void TForm1::ClientSocket1Disconnect() {
    ToggleListening();
}

void TForm1::ClientSocket1Error() {
    ui->memo1->appendLine(LinkWords::CallFailed(PeerHost));
}
