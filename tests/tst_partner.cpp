// SPDX-License-Identifier: MIT
#include "link/partner.h"

#include <QTest>

namespace {

using Way = StandingConnection::Way;

const QHostAddress B(QStringLiteral("10.0.0.2"));
// The same host as B, written as an IPv4-mapped IPv6 address. Rows that use it check that partners
// are compared by host and not by the form of the address.
const QHostAddress BMapped(QStringLiteral("::ffff:10.0.0.2"));
const QHostAddress C(QStringLiteral("10.0.0.3"));
const QHostAddress S(QStringLiteral("10.0.0.9"));

// In makes an entry for a connection that was accepted from the peer, and Out one for a call the
// player made, so that the rows below read as short lists.
StandingConnection In(const QHostAddress& peer) {
    return {Way::Accepted, peer};
}

StandingConnection Out(const QHostAddress& peer) {
    return {Way::Outgoing, peer};
}

} // namespace

// Qt Test stores a row's values as meta-types, so these types have to be declared before they can
// serve as columns. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(QList<StandingConnection>)
Q_DECLARE_METATYPE(PartnerLiveness)
Q_DECLARE_METATYPE(Admission)

class TestPartner : public QObject {
    Q_OBJECT

private slots:
    void link_data();
    void link();
    void admission_data();
    void admission();
    void choice_data();
    void choice();
};

// The expected value is an index into the list, and the list runs from the oldest connection to
// the newest.
void TestPartner::link_data() {
    QTest::addColumn<QList<StandingConnection>>("paths");
    QTest::addColumn<int>("link"); // -1: none stands

    QTest::newRow("nothing stands") << QList<StandingConnection>{} << -1;
    QTest::newRow("one accepted") << QList<StandingConnection>{In(B)} << 0;
    QTest::newRow("the oldest accepted") << QList<StandingConnection>{In(B), In(C)} << 0;
    QTest::newRow("only the outgoing") << QList<StandingConnection>{Out(C)} << 0;
    // An outgoing connection goes before an accepted one whatever their order: the link is index
    // 1, although In(S) is older.
    QTest::newRow("the player's own call before an accepted one")
        << QList<StandingConnection>{In(S), Out(B)} << 1;
    QTest::newRow("both ways to one partner") << QList<StandingConnection>{In(B), Out(B)} << 1;
}

void TestPartner::link() {
    QFETCH(QList<StandingConnection>, paths);
    QFETCH(int, link);
    QCOMPARE(LinkIndex(paths), link);
}

void TestPartner::admission_data() {
    QTest::addColumn<QList<StandingConnection>>("paths");
    QTest::addColumn<QHostAddress>("newcomer");
    QTest::addColumn<PartnerLiveness>("partner");
    // Since the player's own call stood, in milliseconds, and whether the partner called back.
    QTest::addColumn<qint64>("sinceCall");
    QTest::addColumn<bool>("calledBack");
    QTest::addColumn<Admission>("admission");

    // The parameters stand in another order than the columns, so that the two that seldom matter
    // can have defaults: 100 ms after the call, and no call back yet. The body puts them back into
    // column order.
    const auto row = [](const char* name, const QList<StandingConnection>& paths,
                        const QHostAddress& newcomer, PartnerLiveness partner, Admission admission,
                        qint64 sinceCall = 100, bool calledBack = false) {
        QTest::newRow(name) << paths << newcomer << partner << sinceCall << calledBack << admission;
    };
    using L = PartnerLiveness;
    row("unlinked: anyone", {}, S, L::Unknown, Admission::Take);
    row("accepted link: a stranger", {In(B)}, S, L::Unknown, Admission::Refuse);
    row("accepted link: a stranger, partner known alive", {In(B)}, S, L::Lives, Admission::Refuse);
    // A newcomer from the partner's address may mean that the old link is dead. While that is
    // unknown the answer is Hold; once the link is known to live, it is Refuse.
    row("accepted link: the partner's address, not yet checked", {In(B)}, B, L::Unknown,
        Admission::Hold);
    row("accepted link: the partner's address, in its IPv6 form", {In(B)}, BMapped, L::Unknown,
        Admission::Hold);
    row("accepted link: the partner's address while the link lives", {In(B)}, B, L::Lives,
        Admission::Refuse);
    row("own call: a stranger", {Out(B)}, S, L::Unknown, Admission::Refuse);
    row("own call: the partner calls back, not yet checked", {Out(B)}, B, L::Unknown,
        Admission::Hold);
    // Unlike on an accepted link, a second connection from a living partner is taken here, as its
    // call back. That needs the partner's address, a time within the window and no earlier call
    // back.
    row("own call: the partner calls back while the call lives", {Out(B)}, B, L::Lives,
        Admission::Take);
    row("own call: the partner calls back, IPv4 in IPv6 form", {Out(B)}, BMapped, L::Lives,
        Admission::Take);
    // The window includes its last millisecond: CallBackWindowMs is still taken, and one more is
    // refused.
    row("own call: the partner calls back at the window's end", {Out(B)}, B, L::Lives,
        Admission::Take, CallBackWindowMs);
    row("own call: from the partner's address after the window", {Out(B)}, B, L::Lives,
        Admission::Refuse, CallBackWindowMs + 1);
    row("own call: from the partner's address seconds later", {Out(B)}, B, L::Lives,
        Admission::Refuse, 3000);
    // 100 ms is well inside the window, so the refusal comes from calledBack alone: one call back
    // is taken per call.
    row("own call: a second call back, the first gone", {Out(B)}, B, L::Lives, Admission::Refuse,
        100, true);
    row("own call: a stranger within the window", {Out(B)}, S, L::Lives, Admission::Refuse, 0);
    // calledBack is false and the time is within the window, so it is the accepted connection from
    // B already standing that has to bring the refusal.
    row("both ways: a third from the partner's address", {In(B), Out(B)}, B, L::Lives,
        Admission::Refuse);
    row("both ways: a stranger", {In(B), Out(B)}, C, L::Unknown, Admission::Refuse);
    // The link is the outgoing one to C, so B counts as a stranger to it, even with a connection
    // of its own still standing.
    row("own call chose C over an accepted B: B again", {In(B), Out(C)}, B, L::Lives,
        Admission::Refuse);
}

void TestPartner::admission() {
    QFETCH(QList<StandingConnection>, paths);
    QFETCH(QHostAddress, newcomer);
    QFETCH(PartnerLiveness, partner);
    QFETCH(qint64, sinceCall);
    QFETCH(bool, calledBack);
    QFETCH(Admission, admission);
    // An arbitrary start for the clock. Admit gets the time now and the time the call stood, and
    // just their difference may count: with sinceCall 100 the two are 1000100 and 1000000.
    constexpr qint64 Stood = 1'000'000;
    const Verdict verdict =
        Admit(paths, newcomer, partner, Stood + sinceCall, OwnCall{Stood, calledBack});
    QCOMPARE(verdict.admission, admission);
    // The log says why, each time.
    QVERIFY(!verdict.reason.isEmpty());
}

// The expected value is true when an accepted connection has to go because the player's call chose
// another host.
void TestPartner::choice_data() {
    QTest::addColumn<QHostAddress>("accepted");
    QTest::addColumn<QHostAddress>("chosen");
    QTest::addColumn<bool>("closed");

    QTest::newRow("a stranger that held the copy") << S << B << true;
    QTest::newRow("the old partner, when the player calls another") << B << C << true;
    QTest::newRow("the chosen partner's own call") << B << B << false;
    // The two addresses differ in form alone. Were they compared as they stand, the partner's own
    // connection would be closed.
    QTest::newRow("the chosen partner's call, IPv4 in IPv6 form") << BMapped << B << false;
}

void TestPartner::choice() {
    QFETCH(QHostAddress, accepted);
    QFETCH(QHostAddress, chosen);
    QFETCH(bool, closed);
    QCOMPARE(ClosedByChoice(accepted, chosen), closed);
}

QTEST_APPLESS_MAIN(TestPartner)
#include "tst_partner.moc"
