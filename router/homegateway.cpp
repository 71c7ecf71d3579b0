// SPDX-License-Identifier: MIT
#include "router/homegateway.h"

#include "router/upnpfirewall.h"

HomeGateway::HomeGateway(std::unique_ptr<Gateway> ports, std::unique_ptr<UpnpFirewall> firewall)
    : ports_(std::move(ports))
    , firewall_(std::move(firewall)) {}

HomeGateway::~HomeGateway() = default;

std::optional<QString> HomeGateway::internetAddress() {
    return ports_->internetAddress();
}

PortAnswer HomeGateway::forward(quint16 port, std::chrono::seconds lease) {
    return ports_->forward(port, lease);
}

void HomeGateway::remove(quint16 port) {
    ports_->remove(port);
}

std::optional<QString> HomeGateway::openPinhole(quint16 port, std::chrono::seconds lease) {
    return firewall_->open(port, lease);
}

bool HomeGateway::renewPinhole(std::chrono::seconds lease) {
    return firewall_->renew(lease);
}

void HomeGateway::closePinhole() {
    firewall_->close();
}
