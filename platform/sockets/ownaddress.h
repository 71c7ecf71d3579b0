// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QList>

// One form to compare addresses in: an IPv4 address written as IPv6 (::ffff:192.0.2.1) folded to
// IPv4, and no scope, since a link-local address of ours is ours on every interface.
QHostAddress CanonicalAddress(const QHostAddress& address);

// An address at which no other computer is ever reached: null, unspecified (which a call takes
// for this computer), loopback or multicast.
bool NeverAnotherComputer(const QHostAddress& address);

// Whether a call to `address` reaches this computer, whose interfaces hold `own`.
bool IsThisComputer(const QHostAddress& address, const QList<QHostAddress>& own);
