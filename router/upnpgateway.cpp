// SPDX-License-Identifier: MIT
#include "router/upnpgateway.h"

#include <QScopeGuard>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include "router/defaultgateway.h"

namespace {

// The UPnP errors of AddPortMapping that say why, not that the router failed to answer.
constexpr int ConflictInMappingEntry = 718;
constexpr int OnlyPermanentLeasesSupported = 725;

const char* const Protocol = "TCP";
// What an IGD's WAN device serves, as against any other UPnP device.
const char* const CommonInterface = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:";
const char* const Description = "Tavlinor";

PortAnswer::Outcome Refusal(int code) {
    using Outcome = PortAnswer::Outcome;
    if (code == ConflictInMappingEntry)
        return Outcome::PortTaken;
    // Negative codes are the library's own: the router did not answer over HTTP.
    return code < 0 ? Outcome::NoAnswer : Outcome::NotAllowed;
}

} // namespace

struct UpnpGateway::Device {
    UPNPUrls urls{};
    IGDdatas data{};
    // This computer's address as the router sees it.
    char lanAddress[64] = {};

    ~Device() { FreeUPNPUrls(&urls); }
    // An IGD whose every control URL is on `gateway`, so that no request goes to another host.
    bool usable(const QHostAddress& gateway) const {
        if (qstrncmp(data.CIF.servicetype, CommonInterface, qstrlen(CommonInterface)) != 0 ||
            data.first.servicetype[0] == '\0')
            return false;
        for (const char* control : {urls.controlURL, urls.controlURL_CIF, urls.controlURL_6FC})
            if (control && control[0] != '\0' && !OnGateway(QString::fromLatin1(control), gateway))
                return false;
        return urls.controlURL && urls.controlURL[0] != '\0';
    }
    const char* control() const { return urls.controlURL; }
    const char* service() const { return data.first.servicetype; }
};

UpnpGateway::UpnpGateway(std::unique_ptr<Device> device)
    : device_(std::move(device)) {}

UpnpGateway::~UpnpGateway() = default;

std::unique_ptr<Gateway> UpnpGateway::Find(std::chrono::milliseconds wait,
                                           const QHostAddress& gateway) {
    int error = 0;
    UPNPDev* const found = upnpDiscover(static_cast<int>(wait.count()), nullptr, nullptr,
                                        UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    const auto freeFound = qScopeGuard([found] { freeUPNPDevlist(found); });
    // A gateway linked to the internet comes first; one that says it is not may be soon.
    std::unique_ptr<Device> offline;
    for (const UPNPDev* answered = found; answered; answered = answered->pNext) {
        // Its description is not even fetched from another host.
        if (!OnGateway(QString::fromLatin1(answered->descURL), gateway))
            continue;
        auto device = std::make_unique<Device>();
        if (!UPNP_GetIGDFromUrl(answered->descURL, &device->urls, &device->data, device->lanAddress,
                                sizeof device->lanAddress) ||
            !device->usable(gateway))
            continue;
        if (UPNPIGD_IsConnected(&device->urls, &device->data))
            return std::unique_ptr<Gateway>(new UpnpGateway(std::move(device)));
        if (!offline)
            offline = std::move(device);
    }
    if (!offline)
        return nullptr;
    return std::unique_ptr<Gateway>(new UpnpGateway(std::move(offline)));
}

std::optional<QString> UpnpGateway::internetAddress() {
    char external[64] = {};
    const int asked = UPNP_GetExternalIPAddress(device_->control(), device_->service(), external);
    if (asked < 0)
        return std::nullopt;
    // A router that answered with an error has no address to give.
    if (asked != UPNPCOMMAND_SUCCESS)
        return QString();
    return QString::fromLatin1(external, qstrnlen(external, sizeof external));
}

PortAnswer UpnpGateway::forward(quint16 port, std::chrono::seconds lease) {
    const QByteArray portText = QByteArray::number(port);
    QByteArray leaseText = QByteArray::number(static_cast<qint64>(lease.count()));
    int added = UPNP_AddPortMapping(device_->control(), device_->service(), portText.constData(),
                                    portText.constData(), device_->lanAddress, Description,
                                    Protocol, nullptr, leaseText.constData());
    if (added == OnlyPermanentLeasesSupported) {
        // Such a router keeps it until we delete it, or until it restarts.
        lease = {};
        leaseText = "0";
        added = UPNP_AddPortMapping(device_->control(), device_->service(), portText.constData(),
                                    portText.constData(), device_->lanAddress, Description,
                                    Protocol, nullptr, leaseText.constData());
    }
    if (added != UPNPCOMMAND_SUCCESS)
        return {Refusal(added), {}, {}};
    return {PortAnswer::Outcome::Forwarded, {}, lease};
}

void UpnpGateway::remove(quint16 port) {
    const QByteArray portText = QByteArray::number(port);
    UPNP_DeletePortMapping(device_->control(), device_->service(), portText.constData(), Protocol,
                           nullptr);
}
