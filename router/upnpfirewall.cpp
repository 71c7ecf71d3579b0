// SPDX-License-Identifier: MIT
#include "router/upnpfirewall.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include "router/globalipv6.h"

namespace {

// What is searched for: a router with this service, and nothing else answers.
const char* const Service = "urn:schemas-upnp-org:service:WANIPv6FirewallControl:1";
// The protocol as the service names it: its IANA number.
const char* const Tcp = "6";
// Empty host and port zero: calls from anywhere.
const char* const AnyHost = "";
const char* const AnyPort = "0";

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
    // Without a global address nobody outside could call this computer: no search, no wait.
    if (!HasGlobalIPv6(QNetworkInterface::allAddresses()))
        return nullptr;
    const char* const types[] = {Service, nullptr};
    int error = 0;
    UPNPDev* const found = upnpDiscoverDevices(types, static_cast<int>(wait.count()), nullptr,
                                               nullptr, UPNP_LOCAL_PORT_ANY, 1, 2, &error, 0);
    if (!found)
        return nullptr;
    auto device = std::make_unique<Device>();
    const int kind = UPNP_GetValidIGD(found, &device->urls, &device->data, device->address,
                                      sizeof device->address);
    freeUPNPDevlist(found);
    // 1: a gateway linked to the internet, 2: one that says it is not (over IPv4 it may not
    // be, behind a provider's NAT, while IPv6 is).
    if (kind != 1 && kind != 2)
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
