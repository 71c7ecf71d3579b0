// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <chrono>
#include <memory>

#include "router/gateway.h"

// An Internet Gateway Device found by UPnP (SSDP, then its control URL over HTTP).
class UpnpGateway final : public Gateway {
public:
    // Asks the LAN for a gateway and waits `wait` for answers; null when `gateway` did not
    // answer. Whatever another host answers is ignored: a device is used only when it describes
    // itself, and takes its requests, at the default gateway's address.
    static std::unique_ptr<Gateway> Find(std::chrono::milliseconds wait,
                                         const QHostAddress& gateway);
    ~UpnpGateway() override;

    std::optional<QString> internetAddress() override;
    PortAnswer forward(quint16 port, std::chrono::seconds lease) override;
    void remove(quint16 port) override;

private:
    struct Device;
    explicit UpnpGateway(std::unique_ptr<Device> device);

    std::unique_ptr<Device> device_;
};
