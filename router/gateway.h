// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

#include "router/portanswer.h"

// A router that forwards ports on request, through one protocol. Each call is one exchange with
// the router and blocks until it has answered or given up, so they run on a thread of their own;
// what the answers mean, and when to ask again, is the worker's to decide.
class Gateway {
public:
    virtual ~Gateway() = default;

    // The router's internet address as it wrote it ("203.0.113.7", "0.0.0.0", anything); none
    // when it did not answer.
    virtual std::optional<QString> internetAddress() = 0;
    // Asks that TCP `port` on the router's internet side reach the same port of this computer
    // for `lease`. The answer names no internet address: that came from internetAddress().
    virtual PortAnswer forward(quint16 port, std::chrono::seconds lease) = 0;
    // Withdraws what forward() asked for.
    virtual void remove(quint16 port) = 0;

    // The router's IPv6 firewall, where it has one that this computer may open (a router that
    // only forwards IPv4 ports has none). Asks it to let TCP `port` in from anywhere to this
    // computer's global IPv6 address for `lease`; that address, or none where there is no such
    // firewall or it refused or did not answer.
    virtual std::optional<QString> openPinhole(quint16 /*port*/, std::chrono::seconds /*lease*/) {
        return std::nullopt;
    }
    // Asks that the pinhole openPinhole() made stand another `lease`; false where it does not.
    virtual bool renewPinhole(std::chrono::seconds /*lease*/) { return false; }
    // Closes that pinhole.
    virtual void closePinhole() {}
};
