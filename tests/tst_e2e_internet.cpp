// SPDX-License-Identifier: MIT
// The real program on a home computer behind a router with NAT, and a friend on the internet
// outside it: after "LocalIP" the friend calls the router's internet address on port 1024, or the
// home computer's IPv6 address through the router's firewall, and the two play; once the program
// has ended, the router forwards nothing and lets nothing in any more. The router runs
// Debian's miniupnpd, all in network namespaces of the test's own.
#include <QImage>
#include <QTest>

#include <memory>

#include "e2e/expectedgame.h"
#include "e2e/homenetwork.h"
#include "e2e/prerequisites.h"
#include "e2e/programcopy.h"
#include "e2e/skiporfail.h"
#include "e2e/virtualdisplay.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "support/rawconnection.h"

namespace {

constexpr quint16 Port = 1024;

} // namespace

class TestE2eInternet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void withoutARouterTheBoxShowsTheAddressAlone();
    void friendOutsidePlaysThroughTheRouter_data();
    void friendOutsidePlaysThroughTheRouter();
    void withoutANetworkNothingIsPrinted();

private:
    // Starts the program at home, once the router (if any) listens; empty on success.
    QString startAtHome();
    // Waits until the program's search has reached the router, so that "LocalIP" finds it there.
    QString routerWasAsked(const RouterSettings& settings) const;
    // Presses "LocalIP" and closes the plain box it opens; its place on the screen goes to `box`.
    QString pressLocalIP(QRect& box) const;
    // A friend on the outside computer who calls the router's internet address.
    std::unique_ptr<RawConnection> friendCalls(QString& problem) const;
    // One who calls `address`: the router's, or the home computer's own IPv6 address.
    std::unique_ptr<RawConnection> friendCalls(const QString& address, QString& problem) const;

    WindowLayout layout_;
    std::unique_ptr<HomeNetwork> network_;
    std::unique_ptr<VirtualDisplay> screen_;
    std::unique_ptr<ProgramCopy> program_;
    // The box "LocalIP" shows with no router: one line.
    QRect addressAlone_;
};

void TestE2eInternet::initTestCase() {
    if (const QString missing = MissingForOwnComputers(); !missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    if (const QString missing = HomeNetwork::Missing(); !missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    const QString loaded = layout_.load();
    QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
    network_ = std::make_unique<HomeNetwork>();
    const QString made = network_->create();
    QVERIFY2(made.isEmpty(), qPrintable(made));
    screen_ = std::make_unique<VirtualDisplay>();
    const QString shown = screen_->start();
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    program_ = std::make_unique<ProgramCopy>(*screen_, network_->home(), layout_);
}

void TestE2eInternet::cleanupTestCase() {
    program_.reset();
    screen_.reset();
    network_.reset();
}

void TestE2eInternet::cleanup() {
    if (screen_)
        screen_->saveIfFailed();
    if (program_)
        program_->stop();
    if (network_) {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "miniupnpd said:\n" << network_->routerLog();
        network_->stopRouter();
    }
}

QString TestE2eInternet::startAtHome() {
    return program_->start();
}

QString TestE2eInternet::routerWasAsked(const RouterSettings& settings) const {
    // NAT-PMP is asked first; a router without it is then searched for by UPnP, which reads
    // the router's description and asks last whether it is linked to the internet.
    const QString sign = settings.natPmp ? QStringLiteral("NAT-PMP public address request")
                                         : QStringLiteral("GetStatusInfo");
    return WaitUntilFine(
        [&] {
            return network_->routerLog().contains(sign)
                       ? QString()
                       : QStringLiteral("the program's search did not reach the router");
        },
        30000);
}

QString TestE2eInternet::pressLocalIP(QRect& box) const {
    const QString pressed = program_->click(QStringLiteral("Button2"));
    if (!pressed.isEmpty())
        return pressed;
    const QList<QRect> open = program_->waitForBoxes(1);
    if (open.size() != 1)
        return QStringLiteral("%1 boxes opened where one was due").arg(open.size());
    if (!program_->showsPlainMessage(open.first()))
        return QStringLiteral("an error box opened");
    box = open.first();
    return program_->closeBox(box);
}

std::unique_ptr<RawConnection> TestE2eInternet::friendCalls(QString& problem) const {
    return friendCalls(HomeNetwork::InternetAddress(), problem);
}

std::unique_ptr<RawConnection> TestE2eInternet::friendCalls(const QString& address,
                                                            QString& problem) const {
    return RawConnection::ConnectFrom(network_->outside(), address, Port, problem);
}

void TestE2eInternet::withoutANetworkNothingIsPrinted() {
    // A computer with its loopback alone: no default route, so no router to look for.
    NetworkNamespace lonely(QStringLiteral("lone"));
    const QString made = lonely.create();
    QVERIFY2(made.isEmpty(), qPrintable(made));
    ProgramCopy program(*screen_, lonely, layout_);
    const QString started = program.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // The box opens once the router's search has ended, or once the player has waited long
    // enough for it; either way the search has begun, and anything it prints is out by then.
    QVERIFY2(program.click(QStringLiteral("Button2")).isEmpty(), "LocalIP cannot be pressed");
    QCOMPARE(program.waitForBoxes(1).size(), 1);
    program.stop();
    QCOMPARE(program.output(), QString());
}

void TestE2eInternet::withoutARouterTheBoxShowsTheAddressAlone() {
    const QString started = startAtHome();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Pressed at once, while the program still looks for a router that is not there.
    const QString pressed = pressLocalIP(addressAlone_);
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    QVERIFY(program_->boxes().isEmpty());
    // Nothing is forwarded, so the friend finds nobody.
    QString problem;
    QVERIFY(!friendCalls(problem));
}

void TestE2eInternet::friendOutsidePlaysThroughTheRouter_data() {
    QTest::addColumn<RouterSettings>("router");
    // What the friend calls: the router's internet address, or the home computer's own IPv6
    // address through the router's firewall.
    QTest::addColumn<QString>("address");
    QTest::newRow("UPnP") << RouterSettings{true, false} << HomeNetwork::InternetAddress();
    QTest::newRow("NAT-PMP") << RouterSettings{false, true} << HomeNetwork::InternetAddress();
    RouterSettings firewall{true, true};
    firewall.ipv6 = RouterSettings::Ipv6Upnp::FirewallControl;
    QTest::newRow("IPv6 pinhole") << firewall << HomeNetwork::HomeIPv6Address();
}

void TestE2eInternet::friendOutsidePlaysThroughTheRouter() {
    QFETCH(const RouterSettings, router);
    QFETCH(const QString, address);
    const bool ipv6 = address == HomeNetwork::HomeIPv6Address();
    const auto opened = [&] {
        return ipv6 ? network_->pinholes(Port, address)
                    : network_->forwards(Port, HomeNetwork::HomeAddress());
    };
    QVERIFY2(!addressAlone_.isNull(), "the box without a router was not seen");
    const QString routerUp = network_->startRouter(router);
    QVERIFY2(routerUp.isEmpty(), qPrintable(routerUp));
    const QString started = startAtHome();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QImage listening = program_->statusBar();
    const QString asked = routerWasAsked(router);
    QVERIFY2(asked.isEmpty(), qPrintable(asked));
    QVERIFY2(network_->forwardingsOf(Port).isEmpty(), "forwarded before \"LocalIP\"");
    QVERIFY2(network_->pinholesOf(Port).isEmpty(), "a pinhole before \"LocalIP\"");
    // The program listens, but the router lets nobody through to it yet.
    QString problem;
    QVERIFY(!friendCalls(address, problem));

    QRect box;
    const QString pressed = pressLocalIP(box);
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    // A second line under the address: the internet address.
    QVERIFY2(box.height() > addressAlone_.height(),
             qPrintable(QStringLiteral("the box is %1 pixels high, as with the address alone")
                            .arg(box.height())));
    QVERIFY(opened());

    std::unique_ptr<RawConnection> friendOutside = friendCalls(address, problem);
    QVERIFY2(friendOutside, qPrintable(problem));
    const QString connected = WaitUntilFine([&] {
        return program_->statusBar() == listening
                   ? QStringLiteral("the program does not show the friend as connected")
                   : QString();
    });
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    // The friend starts a game and plays crosses; the player at home answers.
    ExpectedGame game;
    QVERIFY(friendOutside->send("{new}{12,12}"));
    QVERIFY(game.place(12, 12));
    const QString crossShown = WaitUntilFine(
        [&] { return game.differenceFrom(program_->board(), program_->coveringBoard()); });
    QVERIFY2(crossShown.isEmpty(), qPrintable(crossShown));
    QVERIFY(program_->clickCell(13, 13).isEmpty());
    QCOMPARE(friendOutside->receive(7), QByteArray("{13,13}"));
    friendOutside.reset();

    // The program ends as a desktop session ends it; the router forwards nothing any more, and
    // its firewall lets nothing in.
    program_->stop();
    const QString withdrawn = WaitUntilFine([&] {
        const QStringList left =
            network_->forwardingsTo(HomeNetwork::HomeAddress()) + network_->pinholesOf(Port);
        return left.isEmpty() ? QString() : QStringLiteral("still open: ") + left.join(' ');
    });
    QVERIFY2(withdrawn.isEmpty(), qPrintable(withdrawn));
    QVERIFY(!friendCalls(address, problem));
}

QTEST_GUILESS_MAIN(TestE2eInternet)
#include "tst_e2e_internet.moc"
