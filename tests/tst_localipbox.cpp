// SPDX-License-Identifier: MIT
// "LocalIP" beside a home router: what the box says for each thing the router can say, and, in a
// window with a scripted router, that the box opens once with what it said, or without it when
// the router is too slow or not there.
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

#include "app/localipreport.h"
#include "app/unit1.h"
#include "router/homerouter.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"
#include "support/scriptedgateway.h"

namespace {

using namespace std::chrono_literals;
using Outcome = PortAnswer::Outcome;

constexpr quint16 Port = 1024;
constexpr int DeadlineMs = 30000;

void PressLocalIP(const TForm1& window) {
    window.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
}

} // namespace

Q_DECLARE_METATYPE(std::optional<RouterReply>)
Q_DECLARE_METATYPE(std::optional<PortAnswer>)

class TestLocalIPBox : public QObject {
    Q_OBJECT

private slots:
    void textSaysWhatTheRouterSaid_data();
    void textSaysWhatTheRouterSaid();
    void boxOpensOnceWithWhatTheRouterSaid_data();
    void boxOpensOnceWithWhatTheRouterSaid();
};

void TestLocalIPBox::textSaysWhatTheRouterSaid_data() {
    QTest::addColumn<std::optional<PortAnswer>>("answer");
    QTest::addColumn<QString>("text");
    const QString internet = QStringLiteral("203.0.114.1");
    const QString ipv6 = QStringLiteral("2001:db8:1::2");
    const auto said = [&](Outcome outcome, const QString& pinhole = QString()) {
        return std::optional(
            PortAnswer{outcome, outcome == Outcome::Forwarded ? internet : QString(), 1h, pinhole});
    };
    // Without a router the box is as it always was: the address alone.
    QTest::newRow("no router") << std::optional<PortAnswer>() << "192.168.1.20";
    QTest::newRow("forwarded") << said(Outcome::Forwarded) << "192.168.1.20\nInternet: 203.0.114.1";
    QTest::newRow("taken") << said(Outcome::PortTaken)
                           << "192.168.1.20\nInternet: port 1024 is taken on the router";
    QTest::newRow("not allowed") << said(Outcome::NotAllowed)
                                 << "192.168.1.20\nInternet: the router does not forward port 1024";
    QTest::newRow("no internet address")
        << said(Outcome::NoInternetAddress)
        << "192.168.1.20\nInternet: the router has no internet address";
    QTest::newRow("a private or shared address")
        << said(Outcome::NotPublic)
        << "192.168.1.20\nInternet: friends outside cannot reach this computer over IPv4";
    QTest::newRow("no answer") << said(Outcome::NoAnswer)
                               << "192.168.1.20\nInternet: the router does not answer";
    // Each way a friend can reach this computer: the router's IPv4 address, and this computer's
    // IPv6 address where the router's firewall lets the port in.
    QTest::newRow("forwarded, and a pinhole")
        << said(Outcome::Forwarded, ipv6)
        << "192.168.1.20\nInternet: 203.0.114.1\nInternet: 2001:db8:1::2";
    QTest::newRow("a private or shared address, and a pinhole")
        << said(Outcome::NotPublic, ipv6)
        << "192.168.1.20\nInternet: friends outside cannot reach this computer over IPv4\n"
           "Internet: 2001:db8:1::2";
    // A router on the internet over IPv6 that names no IPv4 address has no public one.
    QTest::newRow("no internet address, and a pinhole")
        << said(Outcome::NoInternetAddress, ipv6)
        << "192.168.1.20\nInternet: friends outside cannot reach this computer over IPv4\n"
           "Internet: 2001:db8:1::2";
    QTest::newRow("taken, and a pinhole")
        << said(Outcome::PortTaken, ipv6)
        << "192.168.1.20\nInternet: port 1024 is taken on the router\nInternet: 2001:db8:1::2";
}

void TestLocalIPBox::textSaysWhatTheRouterSaid() {
    QFETCH(const std::optional<PortAnswer>, answer);
    QFETCH(const QString, text);
    QCOMPARE(LocalIPReport::Text(QStringLiteral("192.168.1.20"), answer, Port), text);
}

void TestLocalIPBox::boxOpensOnceWithWhatTheRouterSaid_data() {
    // What the scripted router replies; none where the search finds no router.
    QTest::addColumn<std::optional<RouterReply>>("reply");
    // The lines under the address; none where the box shows the address alone.
    QTest::addColumn<QString>("lines");
    const auto after = [](std::chrono::milliseconds delay) {
        return std::optional(
            RouterReply{QStringLiteral("203.0.114.1"), Outcome::Forwarded, 1h, delay});
    };
    QTest::newRow("forwarded") << after(0ms) << "Internet: 203.0.114.1";
    // What the worker makes of a private address reaches the box.
    QTest::newRow("a private address")
        << std::optional(RouterReply{QStringLiteral("192.168.1.50")})
        << "Internet: friends outside cannot reach this computer over IPv4";
    QTest::newRow("silent") << std::optional(RouterReply{std::nullopt})
                            << "Internet: the router does not answer";
    QTest::newRow("no router") << std::optional<RouterReply>() << QString();
    // The box waits a couple of seconds for the router, no longer: an answer within half a second
    // is shown, one after four and a half seconds comes too late. The margins on either side are
    // wide, for a busy machine.
    QTest::newRow("answered after half a second") << after(500ms) << "Internet: 203.0.114.1";
    QTest::newRow("answered too late") << after(4500ms) << "Internet: the router does not answer";
}

void TestLocalIPBox::boxOpensOnceWithWhatTheRouterSaid() {
    QFETCH(const std::optional<RouterReply>, reply);
    QFETCH(const QString, lines);
    const auto calls = std::make_shared<ScriptedGateway::Calls>();
    const GatewaySearch finding = reply ? ScriptedGateway::Finding({*reply}, calls) : [] {
        return std::unique_ptr<Gateway>();
    };
    HomeRouter router(Port, finding, {});
    QSignalSpy answered(&router, &HomeRouter::answered);
    QTRY_VERIFY_WITH_TIMEOUT(router.search() != HomeRouter::Search::Running, DeadlineMs);
    ModalWatcher watcher;
    const auto window = TestWindow();
    window->useRouter(&router);

    PressLocalIP(*window);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, DeadlineMs);
    const QStringList box = watcher.boxes.constFirst().text.split(QLatin1Char('\n'));
    QVERIFY(!box.first().isEmpty());
    QCOMPARE(box.mid(1).join(QLatin1Char('\n')), lines);
    // An answer that comes after the box opened opens no second one.
    if (reply)
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, DeadlineMs);
    QCoreApplication::processEvents();
    QCOMPARE(watcher.boxes.size(), 1);
}

QTEST_MAIN(TestLocalIPBox)
#include "tst_localipbox.moc"
