// SPDX-License-Identifier: MIT
#include "link/partner.h"

#include <algorithm>

// Judges connections by their way and peer address alone and keeps no state: the caller passes in
// the connections, the liveness and its own call. LinkIndex() picks the link, and Admit() measures
// a newcomer against it, testing the host first, then liveness, then the call-back rule. Address
// comparisons go through SameHost(), so a peer seen in IPv4-mapped form still matches its plain
// IPv4 address.
bool SameHost(const QHostAddress& a, const QHostAddress& b) {
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

qsizetype LinkIndex(const QList<StandingConnection>& paths) {
    const auto isWay = [](StandingConnection::Way way) {
        return [way](const StandingConnection& p) {
            return p.way == way;
        };
    };
    // Each search takes the first match, so `paths` must list accepted connections oldest first
    // for the oldest to be the link.
    auto link = std::find_if(paths.begin(), paths.end(), isWay(StandingConnection::Way::Outgoing));
    if (link == paths.end())
        link = std::find_if(paths.begin(), paths.end(), isWay(StandingConnection::Way::Accepted));
    return link == paths.end() ? -1 : link - paths.begin();
}

Verdict Admit(const QList<StandingConnection>& paths, const QHostAddress& newcomer,
              PartnerLiveness partner, qint64 arrived, const OwnCall& call) {
    const qsizetype link = LinkIndex(paths);
    if (link < 0)
        return {Admission::Take, QStringLiteral("no link stands")};
    const QString partnerText = paths.at(link).peer.toString();
    if (!SameHost(paths.at(link).peer, newcomer))
        return {Admission::Refuse, QStringLiteral("the link to %1 stands").arg(partnerText)};
    // From the partner's address: its old connections may be dead (a restart, a cable pulled).
    if (partner == PartnerLiveness::Unknown)
        return {Admission::Hold,
                QStringLiteral("from the partner %1, whose connections are being checked")
                    .arg(partnerText)};
    const bool acceptedFromPartner =
        std::any_of(paths.begin(), paths.end(), [&](const StandingConnection& p) {
            return p.way == StandingConnection::Way::Accepted && SameHost(p.peer, newcomer);
        });
    // A call back is possible only beside an outgoing link. calledBack is tested as well because
    // it outlasts the connection that set it.
    if (paths.at(link).way == StandingConnection::Way::Outgoing && !acceptedFromPartner) {
        // Anyone else at the partner's address (another program there, a host behind the same
        // shared address) must not slip in as the partner calling back.
        if (call.calledBack)
            return {Admission::Refuse,
                    QStringLiteral("from the partner %1, which has called back once already")
                        .arg(partnerText)};
        // With the call standing at 10000, an arrival at 12000 is still taken and one at 12001
        // refused; an arrival before the call stood gives a negative difference and passes.
        if (arrived - call.stood > CallBackWindowMs)
            return {Admission::Refuse,
                    QStringLiteral("from the partner %1, too long after our call to it stood")
                        .arg(partnerText)};
        return {Admission::Take, QStringLiteral("the partner %1 calls back as our call to it "
                                                "stands")
                                     .arg(partnerText)};
    }
    // Either the link is itself an accepted connection, or the partner already has one beside the
    // outgoing link.
    return {Admission::Refuse,
            QStringLiteral("from the partner %1, whose link lives").arg(partnerText)};
}

bool ClosedByChoice(const QHostAddress& peer, const QHostAddress& chosen) {
    return !SameHost(peer, chosen);
}
