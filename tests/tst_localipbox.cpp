// SPDX-License-Identifier: MIT
// "LocalIP" with a scripted home router: the line the box adds for each answer, and how long the
// box waits for a slow router.
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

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

Q_DECLARE_METATYPE(RouterReply)

class TestLocalIPBox : public QObject {
    Q_OBJECT

private slots:
    void boxSaysWhatTheRouterSaid_data();
    void boxSaysWhatTheRouterSaid();
};

void TestLocalIPBox::boxSaysWhatTheRouterSaid_data() {
    QTest::addColumn<RouterReply>("reply");
    QTest::addColumn<QString>("line");
    const QString internet = QStringLiteral("203.0.114.1");
    const auto forwarding = [&](Outcome outcome) {
        return RouterReply{internet, outcome};
    };
    const auto address = [](const char* text) {
        return RouterReply{QString::fromLatin1(text)};
    };
    const auto after = [&](std::chrono::milliseconds delay) {
        return RouterReply{internet, Outcome::Forwarded, 1h, delay};
    };
    QTest::newRow("forwarded") << forwarding(Outcome::Forwarded) << "Internet: 203.0.114.1";
    QTest::newRow("taken") << forwarding(Outcome::PortTaken)
                           << "Internet: port 1024 is taken on the router";
    QTest::newRow("not allowed") << forwarding(Outcome::NotAllowed)
                                 << "Internet: the router does not forward port 1024";
    QTest::newRow("no internet address")
        << address("0.0.0.0") << "Internet: the router has no internet address";
    QTest::newRow("a provider's shared address")
        << address("100.64.0.1")
        << "Internet: friends outside cannot reach this computer over IPv4";
    QTest::newRow("a private address")
        << address("192.168.1.50")
        << "Internet: friends outside cannot reach this computer over IPv4";
    QTest::newRow("silent") << RouterReply{std::nullopt} << "Internet: the router does not answer";
    // Each way a friend can reach this computer: the router's IPv4 address, and this computer's
    // IPv6 address where the router's firewall lets the port in.
    const auto pinhole = [](RouterReply reply) {
        reply.pinhole = QStringLiteral("2001:db8:1::2");
        return reply;
    };
    QTest::newRow("forwarded, and a pinhole") << pinhole(forwarding(Outcome::Forwarded))
                                              << "Internet: 203.0.114.1\nInternet: 2001:db8:1::2";
    QTest::newRow("a provider's shared address, and a pinhole")
        << pinhole(address("100.64.0.1"))
        << "Internet: friends outside cannot reach this computer over IPv4\n"
           "Internet: 2001:db8:1::2";
    // A router on the internet over IPv6 that names no IPv4 address has no public one.
    QTest::newRow("no IPv4 address named, and a pinhole")
        << pinhole(address(""))
        << "Internet: friends outside cannot reach this computer over IPv4\n"
           "Internet: 2001:db8:1::2";
    QTest::newRow("taken, and a pinhole")
        << pinhole(forwarding(Outcome::PortTaken))
        << "Internet: port 1024 is taken on the router\nInternet: 2001:db8:1::2";
    // The box waits a couple of seconds for the router, no longer: an answer within half a second
    // is shown, one after four and a half seconds comes too late. The margins on either side are
    // wide, for a busy machine.
    QTest::newRow("answered after half a second") << after(500ms) << "Internet: 203.0.114.1";
    QTest::newRow("answered too late") << after(4500ms) << "Internet: the router does not answer";
}

void TestLocalIPBox::boxSaysWhatTheRouterSaid() {
    QFETCH(const RouterReply, reply);
    QFETCH(const QString, line);
    const auto calls = std::make_shared<ScriptedGateway::Calls>();
    HomeRouter router(Port, ScriptedGateway::Finding({reply}, calls), {});
    QSignalSpy answered(&router, &HomeRouter::answered);
    QTRY_COMPARE_WITH_TIMEOUT(router.search(), HomeRouter::Search::Found, DeadlineMs);
    ModalWatcher watcher;
    const auto window = TestWindow();
    window->useRouter(&router);

    PressLocalIP(*window);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, DeadlineMs);
    const QStringList box = watcher.boxes.constFirst().text.split(QLatin1Char('\n'));
    QVERIFY(box.size() >= 2);
    QVERIFY(!box.first().isEmpty());
    QCOMPARE(box.mid(1).join(QLatin1Char('\n')), line);
    // An answer that comes after the box opened opens no second one.
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, DeadlineMs);
    QCoreApplication::processEvents();
    QCOMPARE(watcher.boxes.size(), 1);
}

QTEST_MAIN(TestLocalIPBox)
#include "tst_localipbox.moc"
