// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include "platform/sockets/admission.h"

// Who the partner is. The game runs over one connection, the link: the player's own outgoing
// connection while it stands, else the oldest accepted one. These rules decide who comes in
// while a link stands, which connection a send takes, and what the player's own choice closes;
// the endpoints only apply them.

// A connection that stands (its end not known yet), as the rules see it.
struct StandingConnection {
    enum class Way { Accepted, Outgoing };

    Way way = Way::Accepted;
    QHostAddress peer;
};

// What a check of the partner's standing connections found, since a newcomer from its address
// came: each answered (Lives), or not all have answered yet (Unknown). One that fails the check
// ends, and so no longer stands.
enum class PartnerLiveness { Unknown, Lives };

// The player's own call, as the partner rules see it: when it stood, and whether the partner
// has called back beside it already.
struct OwnCall {
    // On the monotonic clock, in milliseconds.
    qint64 stood = 0;
    bool calledBack = false;
};

// How long after the player's own call stands a call from the partner still counts as both
// having pressed Connect at once.
inline constexpr qint64 CallBackWindowMs = 2000;

// Whether `a` and `b` name one host, an IPv4 address also in its IPv6 form.
bool SameHost(const QHostAddress& a, const QHostAddress& b);

// Index in `paths` of the link; -1 when none stands.
qsizetype LinkIndex(const QList<StandingConnection>& paths);

// A connection accepted from `newcomer` at `arrived` (monotonic milliseconds) while `paths`
// stand, with why in a few words, for the log. A live link is never cut: a second connection
// from the partner's address is a stranger, except the partner's first call back within
// CallBackWindowMs of the player's own call to it standing (both pressed Connect at once), which
// is kept beside the link. One from the partner's address is held while the partner's standing
// connections are not known to live: they may be dead (a restart, a cable pulled); one that
// fails the check ends, and so no longer stands.
Verdict Admit(const QList<StandingConnection>& paths, const QHostAddress& newcomer,
              PartnerLiveness partner, qint64 arrived, const OwnCall& call);

// Once the player's own outgoing connection to `chosen` stands: whether an accepted connection
// from `peer` is closed, silently. Only the chosen peer's own call stays.
bool ClosedByChoice(const QHostAddress& peer, const QHostAddress& chosen);
