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

// A router's answer to the search: its description, and the address it answered from.
struct Answer {
    QByteArray description;
    QHostAddress router;
};

// This computer's global IPv6 address on the first link that has one, where the search is sent
// from, so that the router answers from its own global address too; null where there is none.
QHostAddress SearchSource(QString& link) {
    for (const QNetworkInterface& candidate : QNetworkInterface::allInterfaces()) {
        const auto flags = candidate.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::CanMulticast) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : candidate.addressEntries())
            if (IsGlobalIPv6(entry.ip())) {
                link = candidate.name();
                return entry.ip();
            }
    }
    return {};
}

// Searches the link for a router with the service (SSDP to the link-local group) and takes the
// first answer within `wait` whose description lies on the host that answered. The library's own
// search waits a second at least, twice over where nobody answers: longer than a player waits
// for the box.
std::optional<Answer> Search(std::chrono::milliseconds wait) {
    QString link;
    const QHostAddress source = SearchSource(link);
    QUdpSocket socket;
    if (source.isNull() || !socket.bind(source, 0))
        return std::nullopt;
    const QByteArray search = QByteArray("M-SEARCH * HTTP/1.1\r\n"
                                         "HOST: [FF02::C]:1900\r\n"
                                         "MAN: \"ssdp:discover\"\r\n"
                                         "MX: 1\r\n"
                                         "ST: ") +
                              Service + "\r\n\r\n";
    QHostAddress group(QStringLiteral("ff02::c"));
    group.setScopeId(link);
    if (socket.writeDatagram(search, group, 1900) != search.size())
        return std::nullopt;
    const QDeadlineTimer deadline(wait);
    while (!deadline.hasExpired() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram answer = socket.receiveDatagram(AnswerLimit);
            const std::optional<QByteArray> location = SsdpLocation(answer.data());
            if (location && LiesOn(*location, answer.senderAddress()))
                return Answer{*location, answer.senderAddress()};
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
    const std::optional<Answer> answer = Search(wait);
    if (!answer)
        return nullptr;
    auto device = std::make_unique<Device>();
    if (!UPNP_GetIGDFromUrl(answer->description.constData(), &device->urls, &device->data,
                            device->address, sizeof device->address))
        return nullptr;
    // The service must be in the router's description, not merely answer a search; and its
    // requests go to the router that answered, not wherever the description points.
    if (device->data.IPv6FC.controlurl[0] == '\0' || !device->control() ||
        !LiesOn(QByteArray(device->control()), answer->router))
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
