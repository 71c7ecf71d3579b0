// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

// The IPv6 firewall of a router found by UPnP over IPv6 (its WANIPv6FirewallControl service).
// It is asked over IPv6: a router lets a computer open pinholes only to the address it calls
// from, and over IPv4 it cannot tell that address. One pinhole at a time, for the game's port.
class UpnpFirewall {
public:
    // Where this computer has a global IPv6 address, asks the LAN over IPv6 for a router with
    // that service and waits at most `wait` for the first answer; null when none answered, or
    // there is no such address.
    static std::unique_ptr<UpnpFirewall> Find(std::chrono::milliseconds wait);
    ~UpnpFirewall();
    UpnpFirewall(const UpnpFirewall&) = delete;
    UpnpFirewall& operator=(const UpnpFirewall&) = delete;

    // Asks that TCP `port` be let in from anywhere to this computer's address for `lease`; that
    // address, or none where the firewall allows no pinholes, refused or did not answer.
    std::optional<QString> open(quint16 port, std::chrono::seconds lease);
    // Asks that the pinhole stand another `lease`; false where the router no longer knows it or
    // did not answer.
    bool renew(std::chrono::seconds lease);
    // Deletes the pinhole.
    void close();

private:
    struct Device;
    explicit UpnpFirewall(std::unique_ptr<Device> device);

    std::unique_ptr<Device> device_;
    // The router's name for the pinhole that stands; empty while none does.
    QByteArray pinhole_;
};
