// SPDX-License-Identifier: MIT
#include "router/upnpgateway.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

namespace {

// The UPnP errors of AddPortMapping that say why, not that the router failed to answer.
constexpr int ConflictInMappingEntry = 718;
constexpr int OnlyPermanentLeasesSupported = 725;

const char* const Protocol = "TCP";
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
    const char* control() const { return urls.controlURL; }
    const char* service() const { return data.first.servicetype; }
};

UpnpGateway::UpnpGateway(std::unique_ptr<Device> device)
    : device_(std::move(device)) {}

UpnpGateway::~UpnpGateway() = default;

std::unique_ptr<Gateway> UpnpGateway::Find(std::chrono::milliseconds wait) {
    int error = 0;
    UPNPDev* const found = upnpDiscover(static_cast<int>(wait.count()), nullptr, nullptr,
                                        UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (!found)
        return nullptr;
    auto device = std::make_unique<Device>();
    const int kind = UPNP_GetValidIGD(found, &device->urls, &device->data, device->lanAddress,
                                      sizeof device->lanAddress);
    freeUPNPDevlist(found);
    // 1: a gateway linked to the internet, 2: one that says it is not (it may be soon), 3: some
    // other UPnP device.
    if (kind != 1 && kind != 2)
        return nullptr;
    return std::unique_ptr<Gateway>(new UpnpGateway(std::move(device)));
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
