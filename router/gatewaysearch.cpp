// SPDX-License-Identifier: MIT
#include "router/gatewaysearch.h"

#include <chrono>
#include <future>

#include "router/defaultgateway.h"
#include "router/homegateway.h"
#include "router/natpmpgateway.h"
#include "router/upnpfirewall.h"
#include "router/upnpgateway.h"

namespace {

using namespace std::chrono_literals;

// How long each protocol's search waits for a router to answer.
constexpr std::chrono::milliseconds UpnpWait = 1s;
constexpr std::chrono::milliseconds NatPmpWait = 2s;
// A router answers a search over IPv6 within tens of milliseconds; one that does not is asked
// again on a wider scope, so that no answer costs twice this.
constexpr std::chrono::milliseconds FirewallWait = 500ms;

// The IPv4 forwarding of the router at `gateway`, by NAT-PMP and then by UPnP.
std::unique_ptr<Gateway> FindPortForwarding(const QHostAddress& gateway) {
    // NAT-PMP first: a router that speaks it answers at once, and one that does not usually
    // says so at once, where a UPnP search always waits for late answers.
    if (std::unique_ptr<Gateway> natPmp = NatPmpGateway::Find(NatPmpWait, gateway))
        return natPmp;
    return UpnpGateway::Find(UpnpWait, gateway);
}

} // namespace

std::unique_ptr<Gateway> FindHomeGateway() {
    // Without a default route there is no home router to ask, and the libraries' searches
    // would only print to standard error that the network is unreachable.
    const QHostAddress gateway = DefaultGateway();
    if (gateway.isNull())
        return nullptr;
    // The firewall is looked for meanwhile, on a thread of its own, so that the two waits for
    // late answers overlap.
    std::future<std::unique_ptr<UpnpFirewall>> firewall =
        std::async(std::launch::async, [] { return UpnpFirewall::Find(FirewallWait); });
    std::unique_ptr<Gateway> ports = FindPortForwarding(gateway);
    std::unique_ptr<UpnpFirewall> found = firewall.get();
    if (!ports || !found)
        return ports;
    return std::make_unique<HomeGateway>(std::move(ports), std::move(found));
}
