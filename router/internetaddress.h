// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

#include "router/portanswer.h"

// A router's word for its internet address, judged before any forwarding is asked for.
struct InternetAddress {
    // The address a friend outside would call; null unless it is a public IPv4 address.
    QHostAddress address;
    // Where the address is null, what the request comes to without asking for a forwarding.
    std::optional<PortAnswer::Outcome> stop;
};

// `text` as the router wrote it: a forwarding is worth asking for only to a public address.
// Unspecified or unreadable means the router has none; private, shared (a provider's NAT),
// loopback, link-local and other addresses nobody on the internet can call are not public.
InternetAddress ReadInternetAddress(const QString& text);
