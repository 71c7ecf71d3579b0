// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <chrono>
#include <memory>

#include "router/gateway.h"

// An Internet Gateway Device found by UPnP (SSDP, then its control URL over HTTP).
class UpnpGateway final : public Gateway {
public:
    // Asks the LAN for a gateway and waits `wait` for answers; null when none answered.
    static std::unique_ptr<Gateway> Find(std::chrono::milliseconds wait);
    ~UpnpGateway() override;

    std::optional<QString> internetAddress() override;
    PortAnswer forward(quint16 port, std::chrono::seconds lease) override;
    void remove(quint16 port) override;

private:
    struct Device;
    explicit UpnpGateway(std::unique_ptr<Device> device);

    std::unique_ptr<Device> device_;
};
