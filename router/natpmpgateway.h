// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>

#include <chrono>
#include <memory>

#include "router/gateway.h"

// A router that speaks NAT-PMP on UDP port 5351 of the default gateway.
class NatPmpGateway final : public Gateway {
public:
    // Asks `gateway`, the default one, for its internet address and waits at most `wait`; null
    // when it does not answer.
    static std::unique_ptr<Gateway> Find(std::chrono::milliseconds wait,
                                         const QHostAddress& gateway);
    ~NatPmpGateway() override;

    std::optional<QString> internetAddress() override;
    PortAnswer forward(quint16 port, std::chrono::seconds lease) override;
    void remove(quint16 port) override;

private:
    struct Session;
    explicit NatPmpGateway(std::unique_ptr<Session> session);

    std::unique_ptr<Session> session_;
};
