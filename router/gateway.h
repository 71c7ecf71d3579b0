// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <chrono>

#include "router/portanswer.h"

// A router that forwards ports on request, through one protocol. Its calls block until the
// router has answered or given up, so they run on a thread of their own.
class Gateway {
public:
    virtual ~Gateway() = default;

    // Asks that TCP `port` on the router's internet side reach the same port of this computer.
    virtual PortAnswer forward(quint16 port, std::chrono::seconds lease) = 0;
    // Withdraws what forward() asked for.
    virtual void remove(quint16 port) = 0;
};
