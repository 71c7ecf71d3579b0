// SPDX-License-Identifier: MIT
// The home router, asked by the library as the program asks it: this test lives on the home
// computer of a network of its own, behind a router with NAT running Debian's miniupnpd, and a
// computer outside calls the port the router was asked to forward.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include "e2e/fakeigd.h"
#include "e2e/homenetwork.h"
#include "e2e/skiporfail.h"
#include "router/homerouter.h"
#include "support/outcomename.h"
#include "support/rawconnection.h"

namespace {

// Asked of the router, listened on at home and called from outside, so one number runs through the
// whole file. The expected lines of text spell it out as "port 1024", and the refusal rows allow
// ports from 1024 up, so those must follow if it changes.
constexpr quint16 Port = 1024;
// Generous: the search waits for late answers, and the machine may be busy.
constexpr int SearchDeadlineMs = 30000;

using Outcome = PortAnswer::Outcome;

// The friend outside calls `address` and, answered by the game at home as calling from `from`,
// sends a move and hears one back; empty once both have come across.
QString MovesBothWays(const NetworkNamespace& outside, const QString& address, QTcpServer& game,
                      const QHostAddress& from) {
    QString problem;
    const std::unique_ptr<RawConnection> friendOutside =
        RawConnection::ConnectFrom(outside, address, Port, problem);
    if (!friendOutside)
        return problem;
    // The peer's waits let events run: the game may have taken the call already.
    if (!game.hasPendingConnections() && !game.waitForNewConnection(15000))
        return QStringLiteral("the call does not reach the game at home");
    const std::unique_ptr<QTcpSocket> atHome(game.nextPendingConnection());
    if (atHome->peerAddress() != from)
        return QStringLiteral("the game at home is called from %1, not from %2")
            .arg(atHome->peerAddress().toString(), from.toString());
    if (!friendOutside->send("{13,13}"))
        return QStringLiteral("the friend outside cannot send");
    QByteArray got;
    while (got.size() < 7 && atHome->waitForReadyRead(15000))
        got += atHome->readAll();
    if (got != "{13,13}")
        return QStringLiteral("the game at home got \"%1\"").arg(QString::fromLatin1(got));
    atHome->write("{14,14}");
    if (!atHome->waitForBytesWritten(15000))
        return QStringLiteral("the game at home cannot send");
    const QByteArray back = friendOutside->receive(7);
    return back == "{14,14}"
               ? QString()
               : QStringLiteral("the friend outside got \"%1\"").arg(QString::fromLatin1(back));
}

} // namespace

class TestHomeRouter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void outsideReachesHomeUntilTheRouterObjectGoes_data();
    void outsideReachesHomeUntilTheRouterObjectGoes();
    void outsideReachesHomeOverIPv6UntilTheRouterObjectGoes_data();
    void outsideReachesHomeOverIPv6UntilTheRouterObjectGoes();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void noRouterIsFoundWithoutOne_data();
    void noRouterIsFoundWithoutOne();
    void onlyTheGatewayIsBelieved_data();
    void onlyTheGatewayIsBelieved();

private:
    // Makes a HomeRouter, as the program does at start-up, and waits for its search; how long
    // that took goes to `searchMs`.
    std::unique_ptr<HomeRouter> searched(bool& found, qint64& searchMs);
    // Asks `router` to forward the port and waits for the answer.
    static PortAnswer answerOf(HomeRouter& router);

    std::unique_ptr<HomeNetwork> network_;
};

void TestHomeRouter::initTestCase() {
    // Asked before the network is made, so on a machine that lacks something network_ stays null,
    // which cleanup() allows for.
    if (const QString missing = HomeNetwork::MissingForHomeComputer(); !missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    network_ = std::make_unique<HomeNetwork>();
    // An empty string means success here, as it does from startRouter() and neighbourTakes();
    // otherwise the text becomes the failure message.
    const QString home = network_->becomeHomeComputer();
    QVERIFY2(home.isEmpty(), qPrintable(home));
}

// QtTest also calls this after a row that a failed check left early, so the router is stopped here
// and not at the end of the tests.
void TestHomeRouter::cleanup() {
    if (!network_)
        return;
    if (QTest::currentTestFailed())
        qInfo().noquote() << "miniupnpd said:\n" << network_->routerLog();
    network_->stopRouter();
}

// Hands the router back whether or not the search found one, because noRouterIsFoundWithoutOne()
// goes on to question it. Both out parameters are set on either way.
std::unique_ptr<HomeRouter> TestHomeRouter::searched(bool& found, qint64& searchMs) {
    QElapsedTimer clock;
    clock.start();
    auto router = std::make_unique<HomeRouter>(Port);
    // The spy can only be attached once the constructor has returned, so the signal has to come
    // later, from the event loop that wait() runs.
    QSignalSpy search(router.get(), &HomeRouter::searched);
    // A signal that carries false ends the wait at once. The && also keeps first() from being
    // called on an empty list after a timeout.
    found = search.wait(SearchDeadlineMs) && search.first().first().toBool();
    searchMs = clock.elapsed();
    return router;
}

// The spy is in place before forward() is called, but wait() counts only signals that arrive while
// it waits, so the answer has to come through the event loop. A timeout gives a default-made
// PortAnswer.
PortAnswer TestHomeRouter::answerOf(HomeRouter& router) {
    QSignalSpy answered(&router, &HomeRouter::answered);
    router.forward();
    if (!answered.wait(SearchDeadlineMs))
        return {};
    return answered.first().first().value<PortAnswer>();
}

// Each protocol is also tried alone, so that one cannot cover for the other. The case with neither
// belongs to noRouterIsFoundWithoutOne().
void TestHomeRouter::outsideReachesHomeUntilTheRouterObjectGoes_data() {
    QTest::addColumn<bool>("upnp");
    QTest::addColumn<bool>("natPmp");
    QTest::newRow("UPnP and NAT-PMP") << true << true;
    QTest::newRow("UPnP only") << true << false;
    QTest::newRow("NAT-PMP only") << false << true;
}

void TestHomeRouter::outsideReachesHomeUntilTheRouterObjectGoes() {
    QFETCH(const bool, upnp);
    QFETCH(const bool, natPmp);
    const QString started = network_->startRouter({upnp, natPmp});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QTcpServer game;
    QVERIFY2(game.listen(QHostAddress::AnyIPv4, Port), qPrintable(game.errorString()));

    bool found = false;
    qint64 searchMs = 0;
    std::unique_ptr<HomeRouter> router = searched(found, searchMs);
    qInfo("the router was found in %lld ms", searchMs);
    QVERIFY2(found, "no router was found");
    QVERIFY2(network_->forwardingsOf(Port).isEmpty(), "the port was forwarded before it was asked");
    QElapsedTimer clock;
    clock.start();
    const PortAnswer answer = answerOf(*router);
    qInfo("the router forwarded the port in %lld ms", clock.elapsed());
    QCOMPARE(OutcomeName(answer.outcome), OutcomeName(Outcome::Forwarded));
    QCOMPARE(answer.internetAddress, HomeNetwork::InternetAddress());
    QVERIFY2(answer.lease.count() > 0 && answer.lease.count() <= 3600,
             qPrintable(QString::number(answer.lease.count())));
    QVERIFY2(network_->forwards(Port, HomeNetwork::HomeAddress()),
             qPrintable(network_->forwardingsOf(Port).join(QLatin1Char('\n'))));

    // The friend outside calls the router's internet address and is answered from home.
    const QString moved = MovesBothWays(network_->outside(), HomeNetwork::InternetAddress(), game,
                                        QHostAddress(HomeNetwork::OutsideAddress()));
    QVERIFY2(moved.isEmpty(), qPrintable(moved));

    // Gone with the program: the router forwards nothing any more, and the call finds nobody.
    router.reset();
    const QString withdrawn = WaitUntilFine([&] {
        return network_->forwardingsTo(HomeNetwork::HomeAddress()).isEmpty()
                   ? QString()
                   : network_->forwardingsTo(HomeNetwork::HomeAddress()).join(QLatin1Char('\n'));
    });
    QVERIFY2(withdrawn.isEmpty(), qPrintable("still forwarded: " + withdrawn));
    QString problem;
    QVERIFY(!RawConnection::ConnectFrom(network_->outside(), HomeNetwork::InternetAddress(), Port,
                                        problem));
}

void TestHomeRouter::outsideReachesHomeOverIPv6UntilTheRouterObjectGoes_data() {
    QTest::addColumn<RouterSettings>("router");
    QTest::addColumn<bool>("pinhole");
    // What the router says of the IPv4 forwarding asked beside the pinhole.
    QTest::addColumn<int>("outcome");
    const int forwarded = int(Outcome::Forwarded);
    RouterSettings upnp{true, false};
    upnp.ipv6 = RouterSettings::Ipv6Upnp::FirewallControl;
    RouterSettings natPmp{true, true};
    natPmp.ipv6 = RouterSettings::Ipv6Upnp::FirewallControl;
    RouterSettings shared = upnp;
    shared.internetAddress = HomeNetwork::SharedInternetAddress();
    QTest::newRow("UPnP") << upnp << true << forwarded;
    // The port is forwarded by NAT-PMP, the firewall opened by UPnP.
    QTest::newRow("NAT-PMP, and UPnP over IPv6") << natPmp << true << forwarded;
    // Nobody outside reaches the router over IPv4: miniupnpd names no internet address rather
    // than a reserved one, and nothing is forwarded. Over IPv6 the home computer has its own
    // address.
    QTest::newRow("behind a provider's shared address")
        << shared << true << int(Outcome::NoInternetAddress);
    RouterSettings firstVersion = upnp;
    firstVersion.ipv6 = RouterSettings::Ipv6Upnp::NoFirewallControl;
    QTest::newRow("UPnP over IPv6 without firewall control") << firstVersion << false << forwarded;
    QTest::newRow("no UPnP over IPv6") << RouterSettings{true, false} << false << forwarded;
}

void TestHomeRouter::outsideReachesHomeOverIPv6UntilTheRouterObjectGoes() {
    QFETCH(const RouterSettings, router);
    QFETCH(const bool, pinhole);
    QFETCH(const int, outcome);
    const QString started = network_->startRouter(router);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QTcpServer game;
    QVERIFY2(game.listen(QHostAddress::AnyIPv6, Port), qPrintable(game.errorString()));
    const QString home = HomeNetwork::HomeIPv6Address();
    // The router's firewall refuses the friend's call before anything asked it to let it in.
    QString problem;
    QVERIFY(!RawConnection::ConnectFrom(network_->outside(), home, Port, problem));
    qInfo().noquote() << "before:" << problem;

    bool found = false;
    qint64 searchMs = 0;
    std::unique_ptr<HomeRouter> homeRouter = searched(found, searchMs);
    qInfo("the router was found in %lld ms", searchMs);
    QVERIFY2(found, "no router was found");
    QCOMPARE(network_->pinholesOf(Port), QStringList());
    const PortAnswer answer = answerOf(*homeRouter);
    QCOMPARE(OutcomeName(answer.outcome), OutcomeName(Outcome(outcome)));
    QCOMPARE(network_->forwards(Port, HomeNetwork::HomeAddress()),
             answer.outcome == Outcome::Forwarded);
    QCOMPARE(answer.ipv6Address, pinhole ? home : QString());
    QCOMPARE(network_->pinholes(Port, home), pinhole);
    if (!pinhole) {
        QCOMPARE(network_->pinholesOf(Port), QStringList());
        QVERIFY(!RawConnection::ConnectFrom(network_->outside(), home, Port, problem));
        return;
    }

    // The friend outside calls the home computer's own IPv6 address, and the two talk.
    const QString moved = MovesBothWays(network_->outside(), home, game,
                                        QHostAddress(HomeNetwork::OutsideIPv6Address()));
    QVERIFY2(moved.isEmpty(), qPrintable(moved));

    // Gone with the program: the pinhole is closed, and the call is refused again.
    homeRouter.reset();
    const QString closed = WaitUntilFine([&] {
        const QStringList left = network_->pinholesOf(Port);
        return left.isEmpty() ? QString() : left.join(QLatin1Char('\n'));
    });
    QVERIFY2(closed.isEmpty(), qPrintable("still open: " + closed));
    QVERIFY(!RawConnection::ConnectFrom(network_->outside(), home, Port, problem));
}

void TestHomeRouter::refusalSaysWhy_data() {
    QTest::addColumn<bool>("upnp");
    QTest::addColumn<QByteArray>("allowedPorts");
    QTest::addColumn<bool>("neighbourFirst");
    QTest::addColumn<int>("outcome");
    QTest::newRow("UPnP, the neighbour has the port")
        << true << QByteArray("1024-65535") << true << int(Outcome::PortTaken);
    QTest::newRow("NAT-PMP, the neighbour has the port")
        << false << QByteArray("1024-65535") << true << int(Outcome::PortTaken);
    QTest::newRow("UPnP, forwarding off")
        << true << QByteArray() << false << int(Outcome::NotAllowed);
}

void TestHomeRouter::refusalSaysWhy() {
    QFETCH(const bool, upnp);
    QFETCH(const QByteArray, allowedPorts);
    QFETCH(const bool, neighbourFirst);
    QFETCH(const int, outcome);
    // Each row speaks to the router in one protocol alone.
    const RouterSettings settings{upnp, !upnp, allowedPorts};
    const QString started = network_->startRouter(settings);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    if (neighbourFirst) {
        const QString taken = network_->neighbourTakes(Port, settings);
        QVERIFY2(taken.isEmpty(), qPrintable(taken));
    }
    bool found = false;
    qint64 searchMs = 0;
    std::unique_ptr<HomeRouter> router = searched(found, searchMs);
    QVERIFY2(found, "no router was found");
    const PortAnswer answer = answerOf(*router);
    QCOMPARE(OutcomeName(answer.outcome), OutcomeName(Outcome(outcome)));
    QVERIFY(answer.internetAddress.isEmpty());
    // Refused is refused: nothing leads home, on this port or on one offered instead.
    QCOMPARE(network_->forwardingsTo(HomeNetwork::HomeAddress()), QStringList());
    if (neighbourFirst) {
        router.reset();
        QVERIFY2(network_->forwards(Port, HomeNetwork::NeighbourAddress()),
                 "the neighbour's forwarding went with ours");
    }
}

void TestHomeRouter::noRouterIsFoundWithoutOne_data() {
    QTest::addColumn<bool>("gateway");
    // The router is there and routes, but maps nothing: no UPnP, no NAT-PMP.
    QTest::newRow("a router that does not map ports") << true;
    QTest::newRow("no default gateway") << false;
}

void TestHomeRouter::noRouterIsFoundWithoutOne() {
    QFETCH(const bool, gateway);
    const QStringList route{QStringLiteral("route"), QStringLiteral("del"),
                            QStringLiteral("default")};
    if (!gateway)
        QCOMPARE(network_->home().ip(route), QString());
    const auto restore = qScopeGuard([&] {
        if (!gateway)
            network_->home().ip({QStringLiteral("route"), QStringLiteral("add"),
                                 QStringLiteral("default"), QStringLiteral("via"),
                                 HomeNetwork::RouterLanAddress()});
    });
    bool found = true;
    qint64 searchMs = 0;
    std::unique_ptr<HomeRouter> router = searched(found, searchMs);
    qInfo("the search ended without a router in %lld ms", searchMs);
    QVERIFY(!found);
    QCOMPARE(router->search(), HomeRouter::Search::NotFound);
    // Asked all the same, it says nobody answered, and nothing is waited for.
    QCOMPARE(OutcomeName(answerOf(*router).outcome), OutcomeName(Outcome::NoAnswer));
}

void TestHomeRouter::onlyTheGatewayIsBelieved_data() {
    // Where a fake gateway's description and its control URL lie: on the neighbour, or on the
    // router's own LAN address; and whether the real router's miniupnpd answers beside it.
    QTest::addColumn<bool>("describedByRouter");
    QTest::addColumn<bool>("controlOnRouter");
    QTest::addColumn<bool>("miniupnpd");
    // The internet address the answer gives; none when no router is found.
    QTest::addColumn<QString>("internet");
    QTest::newRow("the neighbour plays the router") << false << false << false << QString();
    QTest::newRow("the neighbour beside the real router")
        << false << false << true << HomeNetwork::InternetAddress();
    QTest::newRow("the router's description sends requests to the neighbour")
        << true << false << false << QString();
    // The fake is believed where it stands in for the router: it is a router to the library.
    QTest::newRow("the router's own") << true << true << false << FakeIgd::ClaimedAddress();
}

void TestHomeRouter::onlyTheGatewayIsBelieved() {
    QFETCH(const bool, describedByRouter);
    QFETCH(const bool, controlOnRouter);
    QFETCH(const bool, miniupnpd);
    QFETCH(const QString, internet);
    if (miniupnpd) {
        const QString started = network_->startRouter({true, false});
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }
    FakeIgd onNeighbour;
    FakeIgd onRouter;
    QCOMPARE(onNeighbour.serve(network_->neighbour(), HomeNetwork::NeighbourAddress()), QString());
    QCOMPARE(onRouter.serve(network_->router(), HomeNetwork::RouterLanAddress()), QString());
    FakeIgd& description = describedByRouter ? onRouter : onNeighbour;
    description.controlAt(controlOnRouter ? onRouter : onNeighbour);
    QCOMPARE(describedByRouter ? description.announce(network_->router(),
                                                      HomeNetwork::RouterLanAddress(), description)
                               : description.announce(network_->neighbour(),
                                                      HomeNetwork::NeighbourAddress(), description),
             QString());
    onNeighbour.start();
    onRouter.start();

    bool found = false;
    qint64 searchMs = 0;
    std::unique_ptr<HomeRouter> router = searched(found, searchMs);
    const PortAnswer answer = answerOf(*router);
    router.reset();
    QVERIFY2(description.searches() > 0, "the fake gateway heard no search");
    QCOMPARE(found, !internet.isEmpty());
    QCOMPARE(answer.internetAddress, internet);
    // Nothing of the forwarding, nor even the description, is asked of the neighbour.
    QCOMPARE(onNeighbour.requests(), QStringList());
    // The fake is a router to the library: believed, it is asked as one, withdrawal included.
    if (internet == FakeIgd::ClaimedAddress())
        QCOMPARE(onRouter.requests().constLast(), QStringLiteral("POST DeletePortMapping"));
    if (describedByRouter)
        QVERIFY2(onRouter.requests().contains(QStringLiteral("GET /rootDesc.xml")),
                 qPrintable(onRouter.requests().join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestHomeRouter)
#include "tst_homerouter.moc"
