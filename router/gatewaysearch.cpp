// SPDX-License-Identifier: MIT
#include "router/gatewaysearch.h"

#include <chrono>

#include "router/defaultgateway.h"
#include "router/natpmpgateway.h"
#include "router/upnpgateway.h"

namespace {

using namespace std::chrono_literals;

// How long each protocol's search waits for a router to answer.
constexpr std::chrono::milliseconds UpnpWait = 1s;
constexpr std::chrono::milliseconds NatPmpWait = 2s;

} // namespace

std::unique_ptr<Gateway> FindHomeGateway() {
    // Without a default route there is no home router to ask, and the libraries' searches
    // would only print to standard error that the network is unreachable.
    const QHostAddress gateway = DefaultGateway();
    if (gateway.isNull())
        return nullptr;
    // NAT-PMP first: a router that speaks it answers at once, and one that does not usually
    // says so at once, where a UPnP search always waits for late answers.
    if (std::unique_ptr<Gateway> natPmp = NatPmpGateway::Find(NatPmpWait, gateway))
        return natPmp;
    return UpnpGateway::Find(UpnpWait, gateway);
}
