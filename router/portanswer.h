// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>

// What the home router said to a request to forward the game's port.
struct PortAnswer {
    enum class Outcome {
        Forwarded,
        // Another computer, or the router itself, holds the port.
        PortTaken,
        // Forwarding is switched off, or not for this computer or port.
        NotAllowed,
        // The router is not linked to the internet.
        NoInternetAddress,
        // The router's internet address is private, or shared by a provider's NAT: nobody
        // outside can call it, so no forwarding was asked for.
        NotPublic,
        NoAnswer,
    };

    Outcome outcome = Outcome::NoAnswer;
    // The router's address on the internet, once forwarded.
    QString internetAddress;
    // How long the router keeps the forwarding unless asked again; zero for as long as it runs.
    std::chrono::seconds lease{0};
    // This computer's IPv6 address, where the router's firewall now lets the port in to it;
    // empty where it does not.
    QString ipv6Address = QString();
};
