// SPDX-License-Identifier: MIT
#include "router/gatewaysearch.h"

#include <chrono>

#include "router/natpmpgateway.h"
#include "router/upnpgateway.h"

namespace {

using namespace std::chrono_literals;

// How long each protocol's search waits for a router to answer.
constexpr std::chrono::milliseconds UpnpWait = 1s;
constexpr std::chrono::milliseconds NatPmpWait = 2s;

} // namespace

std::unique_ptr<Gateway> FindHomeGateway() {
    // NAT-PMP first: a router that speaks it answers at once, and one that does not usually
    // says so at once, where a UPnP search always waits for late answers.
    if (std::unique_ptr<Gateway> natPmp = NatPmpGateway::Find(NatPmpWait))
        return natPmp;
    return UpnpGateway::Find(UpnpWait);
}
