// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "router/gateway.h"

// Looks for the home router and blocks until found or given up; null when there is none. The
// program's own looks by NAT-PMP and UPnP; a test may hand the worker a router of its making.
using GatewaySearch = std::function<std::unique_ptr<Gateway>()>;

// The home router on the LAN, by NAT-PMP and then by UPnP.
std::unique_ptr<Gateway> FindHomeGateway();
