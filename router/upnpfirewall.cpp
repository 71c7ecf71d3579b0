// SPDX-License-Identifier: MIT
#include "router/upnpfirewall.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <optional>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include "router/globalipv6.h"
#include "router/ssdplocation.h"

namespace {

// What is searched for: a router with this service, and nothing else answers.
const char* const Service = "urn:schemas-upnp-org:service:WANIPv6FirewallControl:1";
// The protocol as the service names it: its IANA number.
const char* const Tcp = "6";
// Empty host and port zero: calls from anywhere.
const char* const AnyHost = "";
const char* const AnyPort = "0";

// The most of an answer read.
constexpr qint64 AnswerLimit = 2048;

// Asks every link with a global IPv6 address for a router with the service (SSDP to the
// link-local group), and takes the first answer within `wait`. The library's own search waits a
// second at least, twice over where nobody answers: longer than a player waits for the box.
std::optional<QByteArray> Search(std::chrono::milliseconds wait) {
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv6), 0))
        return std::nullopt;
    const QByteArray search = QByteArray("M-SEARCH * HTTP/1.1\r\n"
                                         "HOST: [FF02::C]:1900\r\n"
                                         "MAN: \"ssdp:discover\"\r\n"
                                         "MX: 1\r\n"
                                         "ST: ") +
                              Service + "\r\n\r\n";
    bool sent = false;
    for (const QNetworkInterface& link : QNetworkInterface::allInterfaces()) {
        const auto flags = link.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::CanMulticast) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry& entry : link.addressEntries())
            addresses << entry.ip();
        if (!HasGlobalIPv6(addresses))
            continue;
        QHostAddress group(QStringLiteral("ff02::c"));
        group.setScopeId(link.name());
        sent = socket.writeDatagram(search, group, 1900) == search.size() || sent;
    }
    if (!sent)
        return std::nullopt;
    const QDeadlineTimer deadline(wait);
    while (!deadline.hasExpired() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram answer = socket.receiveDatagram(AnswerLimit);
            if (const std::optional<QByteArray> location = SsdpLocation(answer.data()))
                return location;
        }
    }
    return std::nullopt;
}

} // namespace

struct UpnpFirewall::Device {
    UPNPUrls urls{};
    IGDdatas data{};
    // This computer's address as the router sees it: the one a pinhole may lead to.
    char address[64] = {};

    ~Device() { FreeUPNPUrls(&urls); }
    const char* control() const { return urls.controlURL_6FC; }
    const char* service() const { return data.IPv6FC.servicetype; }
};

UpnpFirewall::UpnpFirewall(std::unique_ptr<Device> device)
    : device_(std::move(device)) {}

UpnpFirewall::~UpnpFirewall() = default;

std::unique_ptr<UpnpFirewall> UpnpFirewall::Find(std::chrono::milliseconds wait) {
    const std::optional<QByteArray> description = Search(wait);
    if (!description)
        return nullptr;
    auto device = std::make_unique<Device>();
    if (!UPNP_GetIGDFromUrl(description->constData(), &device->urls, &device->data, device->address,
                            sizeof device->address))
        return nullptr;
    // The service must be in the router's description, not merely answer a search.
    if (device->data.IPv6FC.controlurl[0] == '\0' || !device->control())
        return nullptr;
    if (!IsGlobalIPv6(QHostAddress(QString::fromLatin1(device->address))))
        return nullptr;
    return std::unique_ptr<UpnpFirewall>(new UpnpFirewall(std::move(device)));
}

std::optional<QString> UpnpFirewall::open(quint16 port, std::chrono::seconds lease) {
    int enabled = 0;
    int allowed = 0;
    if (UPNP_GetFirewallStatus(device_->control(), device_->service(), &enabled, &allowed) !=
            UPNPCOMMAND_SUCCESS ||
        !enabled || !allowed)
        return std::nullopt;
    const QByteArray portText = QByteArray::number(port);
    const QByteArray leaseText = QByteArray::number(static_cast<qint64>(lease.count()));
    char made[16] = {};
    if (UPNP_AddPinhole(device_->control(), device_->service(), AnyHost, AnyPort, device_->address,
                        portText.constData(), Tcp, leaseText.constData(),
                        made) != UPNPCOMMAND_SUCCESS)
        return std::nullopt;
    pinhole_ = QByteArray(made, qstrnlen(made, sizeof made));
    return QHostAddress(QString::fromLatin1(device_->address)).toString();
}

bool UpnpFirewall::renew(std::chrono::seconds lease) {
    if (pinhole_.isEmpty())
        return false;
    const QByteArray leaseText = QByteArray::number(static_cast<qint64>(lease.count()));
    return UPNP_UpdatePinhole(device_->control(), device_->service(), pinhole_.constData(),
                              leaseText.constData()) == UPNPCOMMAND_SUCCESS;
}

void UpnpFirewall::close() {
    if (pinhole_.isEmpty())
        return;
    UPNP_DeletePinhole(device_->control(), device_->service(), pinhole_.constData());
    pinhole_.clear();
}
