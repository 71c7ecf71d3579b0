// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "router/gateway.h"

class UpnpFirewall;

// The home router as found: its IPv4 port forwarding through one protocol, and its IPv6
// firewall through UPnP over IPv6, each found on its own.
class HomeGateway final : public Gateway {
public:
    HomeGateway(std::unique_ptr<Gateway> ports, std::unique_ptr<UpnpFirewall> firewall);
    ~HomeGateway() override;

    std::optional<QString> internetAddress() override;
    PortAnswer forward(quint16 port, std::chrono::seconds lease) override;
    void remove(quint16 port) override;
    std::optional<QString> openPinhole(quint16 port, std::chrono::seconds lease) override;
    bool renewPinhole(std::chrono::seconds lease) override;
    void closePinhole() override;

private:
    const std::unique_ptr<Gateway> ports_;
    const std::unique_ptr<UpnpFirewall> firewall_;
};
