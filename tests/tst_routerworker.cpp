// SPDX-License-Identifier: MIT
// The home router as the worker handles it, with a scripted router in place of a real one: what
// its internet address allows, how often a forwarding is renewed, what is withdrawn at the end,
// and that the router's thread ends and goes however long the router takes over it. The scripted
// router grants leases of a second, so renewals come within seconds.
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include "router/defaultgateway.h"
#include "router/globalipv6.h"
#include "router/homerouter.h"
#include "router/internetaddress.h"
#include "router/ssdplocation.h"
#include "support/outcomename.h"
#include "support/scriptedgateway.h"

namespace {

using namespace std::chrono_literals;
using Outcome = PortAnswer::Outcome;

// Runs HomeRouter against gateways that answer from a script or hang, and checks the address,
// route and URL readers it is tested beside on plain values. In the threaded tests the object
// searches, is asked to forward, and reports through signals that reach the test while its event
// loop runs. The calls made to the router are kept in an object shared with the test, so they can
// be read after the router is gone. The order matters there: the search must have found a router
// before forward() is called, and a forwarding must stand before its withdrawal can be looked for.
constexpr quint16 Port = 1024;
// Bounds only a wait that fails: each wait ends as soon as its signal or condition comes, so a
// generous limit does not slow a passing run.
constexpr int DeadlineMs = 15000;

// Renewals as often as the lease allows: the scripted leases are a second long, a pinhole's (the
// lease asked for) two.
constexpr RenewalTimes Quick{2s, 100ms};

// Leaves RouterReply at its defaults, which the rows below expect to mean a public address and a
// granted forwarding.
RouterReply Grants() {
    return {};
}
// No address at all stands for a router that does not answer; the round ends there, without a
// forwarding being asked for.
RouterReply Silent() {
    return {std::nullopt};
}
RouterReply SaysAddress(const QString& address) {
    return {address};
}
// The address is public, so the worker goes on to ask for the forwarding, and it is that request
// which ends in the given outcome.
RouterReply Refuses(Outcome outcome) {
    return {QStringLiteral("203.0.114.1"), outcome};
}
// Adds a pinhole to any other reply, working on its own copy. With kept false the router no longer
// knows the pinhole when it is renewed, and the worker has to open another.
RouterReply WithPinhole(RouterReply reply, bool kept = true) {
    reply.pinhole = QStringLiteral("2001:db8:1::2");
    reply.pinholeKept = kept;
    return reply;
}

// A router that forwards at once and whose withdrawal hangs until the test lets it go (a minute
// at most, so that a failed test still ends).
class HangingWithdrawal final : public Gateway {
public:
    // Shared by the test and the gateway, which runs in the router's thread: hence a semaphore and
    // atomics. The test holds a reference too, so gone can still be read after the gateway is
    // destroyed.
    struct State {
        QSemaphore letGo;
        std::atomic<bool> withdrawing = false;
        std::atomic<bool> gone = false;
    };

    // The gateway is made when the search runs the returned function, not here; until then the
    // function keeps the state alive.
    static GatewaySearch Finding(std::shared_ptr<State> state) {
        return [state]() -> std::unique_ptr<Gateway> {
            return std::make_unique<HangingWithdrawal>(state);
        };
    }

    explicit HangingWithdrawal(std::shared_ptr<State> state)
        : state_(std::move(state)) {}
    // Tells the test that the gateway was really destroyed rather than left behind with its
    // thread.
    ~HangingWithdrawal() override { state_->gone = true; }

    std::optional<QString> internetAddress() override { return QStringLiteral("203.0.114.1"); }
    // Grants whatever lease is asked for, so that there is a forwarding to withdraw at the end.
    PortAnswer forward(quint16, std::chrono::seconds lease) override {
        return {Outcome::Forwarded, {}, lease};
    }
    void remove(quint16) override {
        // Set before blocking, so the test can tell that the withdrawal has begun and is still
        // held up.
        state_->withdrawing = true;
        state_->letGo.tryAcquire(1, 60000);
    }

private:
    const std::shared_ptr<State> state_;
};

// The router's thread, as the object owns it.
QPointer<QThread> ThreadOf(const HomeRouter& router) {
    // The thread is found as a child of the object, so this must be called while the object lives.
    // The QPointer turns null when the thread is deleted, which is how the tests see that it is
    // gone.
    return router.findChild<QThread*>();
}

} // namespace

// Lets a list of replies travel through a test data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(QList<RouterReply>)

class TestRouterWorker : public QObject {
    Q_OBJECT

private slots:
    void internetAddressAllowsAForwarding_data();
    void internetAddressAllowsAForwarding();
    void forwardingIsRenewedAndWithdrawn_data();
    void forwardingIsRenewedAndWithdrawn();
    void endedThreadIsDeletedWithTheObject_data();
    void endedThreadIsDeletedWithTheObject();
    void hangingWithdrawalIsNotWaitedForNorLeft();
    void pinholeOnlyToAGlobalIPv6Address_data();
    void pinholeOnlyToAGlobalIPv6Address();
    void firewallDescriptionFromASearchAnswer_data();
    void firewallDescriptionFromASearchAnswer();
    void firewallOnlyOnTheHostThatAnswered_data();
    void firewallOnlyOnTheHostThatAnswered();
    void defaultGatewayFromTheRouteTable_data();
    void defaultGatewayFromTheRouteTable();
    void onlyTheGatewayIsBelieved_data();
    void onlyTheGatewayIsBelieved();
};

void TestRouterWorker::internetAddressAllowsAForwarding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    const QString asked = QStringLiteral("forwarding asked");
    QTest::newRow("public") << "203.0.114.1" << asked;
    QTest::newRow("public, with blanks around") << " 198.51.100.7\r\n" << asked;
    QTest::newRow("public, just above the private 172.16/12") << "172.32.0.1" << asked;
    QTest::newRow("public, just above the shared 100.64/10") << "100.128.0.1" << asked;
    QTest::newRow("unspecified") << "0.0.0.0" << OutcomeName(Outcome::NoInternetAddress);
    QTest::newRow("empty") << "" << OutcomeName(Outcome::NoInternetAddress);
    QTest::newRow("not an address") << "(null)" << OutcomeName(Outcome::NoInternetAddress);
    // A forwarding is for IPv4, so an IPv6 address here counts as none, even though it can be
    // read.
    QTest::newRow("IPv6") << "2001:db8::1" << OutcomeName(Outcome::NoInternetAddress);
    QTest::newRow("private 10/8") << "10.1.2.3" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("private 172.16/12") << "172.31.255.254" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("private 192.168/16") << "192.168.1.50" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("shared, low end") << "100.64.0.1" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("shared, high end") << "100.127.255.254" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("loopback") << "127.0.0.1" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("link-local") << "169.254.10.20" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("this network") << "0.1.2.3" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("multicast") << "239.255.255.250" << OutcomeName(Outcome::NotPublic);
    QTest::newRow("broadcast") << "255.255.255.255" << OutcomeName(Outcome::NotPublic);
}

void TestRouterWorker::internetAddressAllowsAForwarding() {
    QFETCH(const QString, text);
    QFETCH(const QString, outcome);
    const InternetAddress internet = ReadInternetAddress(text);
    // No stop means go ahead; turning it into text lets one column hold either the go-ahead or the
    // outcome that prevents it.
    QCOMPARE(internet.stop ? OutcomeName(*internet.stop) : QStringLiteral("forwarding asked"),
             outcome);
    // An address is given exactly where a forwarding is asked for.
    QCOMPARE(internet.address.isNull(), internet.stop.has_value());
    if (!internet.stop)
        QCOMPARE(internet.address.toString(), text.trimmed());
}

void TestRouterWorker::forwardingIsRenewedAndWithdrawn_data() {
    // One reply serves one whole round of requests: address, forwarding and pinhole. The last
    // reply serves all later rounds, so a single Grants() is enough for four requests.
    QTest::addColumn<QList<RouterReply>>("script");
    // The requests waited for before the end.
    QTest::addColumn<int>("requests");
    // What the window hears from those requests.
    QTest::addColumn<QStringList>("answers");
    // What the router is asked meanwhile, from the start.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("withdrawn");

    const QString address = QStringLiteral("address");
    const QString forward = QStringLiteral("forward 1024");
    const QString forwarded = OutcomeName(Outcome::Forwarded);
    const QString silent = OutcomeName(Outcome::NoAnswer);
    QTest::newRow("every short lease renewed")
        << QList{Grants()} << 4 << QStringList{forwarded, forwarded, forwarded, forwarded}
        << QStringList{address, forward, address, forward, address, forward, address, forward}
        << true;
    // The silent round stops after its address request, which is why two "address" entries stand
    // side by side: two calls, one, then two.
    QTest::newRow("an unanswered renewal tried again")
        << QList{Grants(), Silent(), Grants()} << 3 << QStringList{forwarded, silent, forwarded}
        << QStringList{address, forward, address, address, forward} << true;
    // Here the address is answered and only the forwarding is not, so each of the three rounds
    // makes both calls.
    QTest::newRow("a renewal whose forwarding goes unanswered tried again")
        << QList{Grants(), Refuses(Outcome::NoAnswer), Grants()} << 3
        << QStringList{forwarded, silent, forwarded}
        << QStringList{address, forward, address, forward, address, forward} << true;
    // The first grant may still stand in a router that has fallen silent, so the removal is sent
    // although the last two rounds failed.
    QTest::newRow("unanswered at the end, withdrawn all the same")
        << QList{Grants(), Silent()} << 3 << QStringList{forwarded, silent, silent}
        << QStringList{address, forward, address, address} << true;
    // The forwarding asked for before may still stand, and is renewed once the address is back.
    QTest::newRow("forwarded, then the router loses its internet address")
        << QList{Grants(), SaysAddress(QStringLiteral("0.0.0.0")), Grants()} << 3
        << QStringList{forwarded, OutcomeName(Outcome::NoInternetAddress), forwarded}
        << QStringList{address, forward, address, address, forward} << true;
    // With no address to forward from, the round ends after one call, and with nothing asked for
    // there is nothing to remove.
    QTest::newRow("unspecified address: nothing asked")
        << QList{SaysAddress(QStringLiteral("0.0.0.0"))} << 1
        << QStringList{OutcomeName(Outcome::NoInternetAddress)} << QStringList{address} << false;
    QTest::newRow("shared address: nothing asked")
        << QList{SaysAddress(QStringLiteral("100.64.0.1"))} << 1
        << QStringList{OutcomeName(Outcome::NotPublic)} << QStringList{address} << false;
    // A forwarding that was asked for but not granted is not ours either, so no removal follows.
    QTest::newRow("refused") << QList{Refuses(Outcome::NotAllowed)} << 1
                             << QStringList{OutcomeName(Outcome::NotAllowed)}
                             << QStringList{address, forward} << false;
    const QString openPinhole = QStringLiteral("open pinhole 1024");
    const QString renewPinhole = QStringLiteral("renew pinhole");
    // The pinhole is opened in the first round and renewed in the two after it, each time
    // following the forwarding.
    QTest::newRow("a pinhole renewed beside the forwarding")
        << QList{WithPinhole(Grants())} << 3 << QStringList{forwarded, forwarded, forwarded}
        << QStringList{address,      forward, openPinhole, address,     forward,
                       renewPinhole, address, forward,     renewPinhole}
        << true;
    // The second round finds the pinhole lost and opens another at once, not a round later, which
    // makes four calls in that round. The third renews the new one.
    QTest::newRow("a pinhole the router forgot opened anew")
        << QList{WithPinhole(Grants()), WithPinhole(Grants(), false), WithPinhole(Grants())} << 3
        << QStringList{forwarded, forwarded, forwarded}
        << QStringList{address,      forward,     openPinhole, address, forward,
                       renewPinhole, openPinhole, address,     forward, renewPinhole}
        << true;
    // Behind a provider's shared address the pinhole is all there is, and it is renewed alone.
    QTest::newRow("shared address: the pinhole alone renewed")
        << QList{WithPinhole(SaysAddress(QStringLiteral("100.64.0.1")))} << 3
        << QStringList{OutcomeName(Outcome::NotPublic), OutcomeName(Outcome::NotPublic),
                       OutcomeName(Outcome::NotPublic)}
        << QStringList{address, openPinhole, address, renewPinhole, address, renewPinhole} << false;
    // Whoever holds the port now, it is not ours to delete.
    QTest::newRow("forwarded, then taken by another")
        << QList{Grants(), Refuses(Outcome::PortTaken)} << 2
        << QStringList{forwarded, OutcomeName(Outcome::PortTaken)}
        << QStringList{address, forward, address, forward} << false;
}

// Lets the router run for as many answers as the row needs, destroys it, and only then reads what
// it was asked, so that the withdrawal made on the way out is included.
void TestRouterWorker::forwardingIsRenewedAndWithdrawn() {
    QFETCH(const QList<RouterReply>, script);
    QFETCH(const int, requests);
    QFETCH(const QStringList, answers);
    QFETCH(const QStringList, asked);
    QFETCH(const bool, withdrawn);
    const auto calls = std::make_shared<ScriptedGateway::Calls>();
    auto router =
        std::make_unique<HomeRouter>(Port, ScriptedGateway::Finding(script, calls), Quick);
    QSignalSpy searched(router.get(), &HomeRouter::searched);
    QSignalSpy answered(router.get(), &HomeRouter::answered);
    // Nothing asks for the search: creating the object starts it. The spies above are connected
    // before the event loop runs, so its signal is not missed.
    QVERIFY(searched.wait(DeadlineMs));
    QVERIFY(searched.first().first().toBool());
    router->forward();
    // More answers than asked for may arrive, since a renewal can fall due before the test looks
    // again; the comparisons below therefore cut to the expected length.
    QTRY_VERIFY_WITH_TIMEOUT(answered.size() >= requests, DeadlineMs);
    // The end comes once the requests are answered, whatever renewal is due.
    router.reset();

    QStringList heard;
    for (const QList<QVariant>& signal : answered)
        heard << OutcomeName(signal.first().value<PortAnswer>().outcome);
    QCOMPARE(heard.mid(0, requests), answers);
    const QStringList all = calls->all();
    // Only the start is compared: extra renewals and the calls made at the end follow it, and
    // those are counted separately.
    QCOMPARE(all.mid(0, asked.size()), asked);
    // Once, however often the forwarding was renewed, and not at all where none is held at the
    // end.
    QCOMPARE(all.count(QStringLiteral("remove 1024")), withdrawn ? 1 : 0);
    // A pinhole once opened is closed at the end, once.
    QCOMPARE(all.count(QStringLiteral("close pinhole")),
             all.contains(QStringLiteral("open pinhole 1024")) ? 1 : 0);
    // Being last also means that an open pinhole is closed before the forwarding is removed.
    if (withdrawn)
        QCOMPARE(all.constLast(), QStringLiteral("remove 1024"));
    // The address the window shows is the one the router gave.
    for (const QList<QVariant>& signal : answered) {
        const PortAnswer answer = signal.first().value<PortAnswer>();
        QCOMPARE(answer.internetAddress,
                 answer.outcome == Outcome::Forwarded ? QStringLiteral("203.0.114.1") : QString());
    }
}

void TestRouterWorker::endedThreadIsDeletedWithTheObject_data() {
    // Whether the end is asked, and waited for, before the object goes.
    QTest::addColumn<bool>("endFirst");
    QTest::newRow("ended as the object goes") << false;
    QTest::newRow("ended on request") << true;
}

// Both ways out must withdraw the forwarding and delete the thread: end() followed by destruction,
// and destruction alone.
void TestRouterWorker::endedThreadIsDeletedWithTheObject() {
    QFETCH(const bool, endFirst);
    const auto calls = std::make_shared<ScriptedGateway::Calls>();
    auto router =
        std::make_unique<HomeRouter>(Port, ScriptedGateway::Finding({Grants()}, calls), Quick);
    const QPointer<QThread> thread = ThreadOf(*router);
    QVERIFY(thread);
    QSignalSpy answered(router.get(), &HomeRouter::answered);
    // Polls the state instead of waiting for the signal; the macro runs the event loop between
    // looks, which lets the search's result arrive.
    QTRY_COMPARE_WITH_TIMEOUT(router->search(), HomeRouter::Search::Found, DeadlineMs);
    router->forward();
    QVERIFY(answered.wait(DeadlineMs));
    if (endFirst) {
        QSignalSpy ended(router.get(), &HomeRouter::ended);
        router->end();
        QVERIFY(ended.wait(DeadlineMs));
        // An ended thread is finished but not yet deleted: it still belongs to the object, so it
        // can be asked here.
        QVERIFY(thread->isFinished());
        QCOMPARE(calls->all().constLast(), QStringLiteral("remove 1024"));
        // Asked once ended, it asks the router nothing more, and its worker is gone.
        const QStringList asked = calls->all();
        router->forward();
        // Gives anything that forward() may have queued for this thread its chance to run before
        // the calls are compared.
        QCoreApplication::processEvents();
        QCOMPARE(calls->all(), asked);
    }
    router.reset();
    // Checked with no event loop run in between: with a router that answers promptly, the thread
    // is already deleted when the destructor returns.
    QVERIFY(thread.isNull());
    QCOMPARE(calls->all().constLast(), QStringLiteral("remove 1024"));
}

// Once a forwarding stands, end() starts a withdrawal that blocks in the router's thread.
// Destroying the object then must neither wait for it nor destroy what the blocked call still
// uses, and the thread must clean up after itself later.
void TestRouterWorker::hangingWithdrawalIsNotWaitedForNorLeft() {
    const auto state = std::make_shared<HangingWithdrawal::State>();
    auto router = std::make_unique<HomeRouter>(Port, HangingWithdrawal::Finding(state), Quick);
    const QPointer<QThread> thread = ThreadOf(*router);
    QSignalSpy answered(router.get(), &HomeRouter::answered);
    QTRY_COMPARE_WITH_TIMEOUT(router->search(), HomeRouter::Search::Found, DeadlineMs);
    router->forward();
    // Without a granted forwarding there would be nothing to withdraw, and remove() would not be
    // reached.
    QVERIFY(answered.wait(DeadlineMs));

    router->end();
    // The object may go only once the withdrawal is known to hang; earlier, the test could pass
    // without meeting the case.
    QTRY_VERIFY_WITH_TIMEOUT(state->withdrawing, DeadlineMs);
    // The object goes while the router still keeps the withdrawal: the window's thread goes on.
    router.reset();
    // The gateway and its thread must both outlive the object, as the blocked call is still
    // running inside them.
    QVERIFY(!state->gone);
    QVERIFY(thread);
    QVERIFY(!thread->isFinished());
    // Once the router lets go, the thread ends and is deleted, and the router with it.
    state->letGo.release();
    // Runs the event loop while it waits, so that a deletion handed to this thread can take place.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), DeadlineMs);
    // Read after the thread is gone, so the gateway must have been destroyed by then, not merely
    // at some later time.
    QVERIFY(state->gone);
}

void TestRouterWorker::pinholeOnlyToAGlobalIPv6Address_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("global");
    QTest::newRow("global") << "2001:db8:1::2" << true;
    QTest::newRow("global, lowest") << "2000::1" << true;
    QTest::newRow("global, highest") << "3fff:ffff::1" << true;
    // 2000::/3 fixes the first three bits at 001, so it runs from 2000:: up to 3fff:ffff and
    // onwards to its end; 4000:: begins with 010.
    QTest::newRow("just above 2000::/3") << "4000::1" << false;
    QTest::newRow("link-local") << "fe80::1" << false;
    QTest::newRow("link-local with its interface") << "fe80::1%2" << false;
    QTest::newRow("unique-local") << "fd12:3456::1" << false;
    QTest::newRow("loopback") << "::1" << false;
    QTest::newRow("unspecified") << "::" << false;
    // An IPv4 address in IPv6 notation is still IPv4, public or not, and gives no pinhole.
    QTest::newRow("mapped IPv4") << "::ffff:203.0.114.1" << false;
    QTest::newRow("multicast") << "ff02::c" << false;
    QTest::newRow("IPv4") << "203.0.114.1" << false;
    QTest::newRow("not an address") << "" << false;
}

void TestRouterWorker::pinholeOnlyToAGlobalIPv6Address() {
    QFETCH(const QString, address);
    QFETCH(const bool, global);
    QCOMPARE(IsGlobalIPv6(QHostAddress(address)), global);
    // Among a computer's other addresses, one global address is enough.
    const QList<QHostAddress> others{QHostAddress(QStringLiteral("127.0.0.1")),
                                     QHostAddress(QStringLiteral("fe80::2"))};
    // The address under test comes last, so the search must look past the loopback and link-local
    // ones before it.
    QCOMPARE(HasGlobalIPv6(others + QList{QHostAddress(address)}), global);
    // Shows that a true result above came from the added address and not from these two.
    QVERIFY(!HasGlobalIPv6(others));
}

void TestRouterWorker::defaultGatewayFromTheRouteTable_data() {
    QTest::addColumn<QByteArray>("routes");
    QTest::addColumn<QString>("gateway");
    // The columns of Linux's /proc/net/route. Addresses are in hexadecimal with the bytes
    // reversed: 0101A8C0 is read from its end as C0 A8 01 01, which is 192.168.1.1. In the flags,
    // 1 means up and 2 means through a gateway, so 0003 is both.
    const QByteArray head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU"
                            "\tWindow\tIRTT\n";
    const QByteArray lan = "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    QTest::newRow("through the router")
        << head + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n" + lan
        << "192.168.1.1";
    const QByteArray wifi = "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    const QByteArray cable = "eth0\t00000000\t01C7000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    // Metric 100 beats 600 in either order of the lines, so neither the first nor the last default
    // route simply wins.
    QTest::newRow("the lower metric of two, second") << head + wifi + cable << "10.0.199.1";
    QTest::newRow("the lower metric of two, first") << head + cable + wifi << "10.0.199.1";
    QTest::newRow("the LAN alone") << head + lan << QString();
    // Flag 0001 is up but without a gateway, as on a point-to-point link, so there is no router to
    // name.
    QTest::newRow("a default route with no gateway")
        << head + "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
        << QString();
    // Flag 0002 has a gateway but is not up, so its address must not be used.
    QTest::newRow("a default route that is down")
        << head + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
        << QString();
    QTest::newRow("a route that is not the default")
        << head + "eth0\t0000000A\t0101A8C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"
        << QString();
    // The first line has a gateway that is not hexadecimal, the second breaks off after two
    // fields; both are passed over.
    QTest::newRow("unreadable lines")
        << head + "eth0\t00000000\tzz01A8C0\t0003\t0\t0\t0\t00000000\n" + "eth0\t0\n"
        << QString();
    QTest::newRow("nothing") << QByteArray() << QString();
}

void TestRouterWorker::defaultGatewayFromTheRouteTable() {
    QFETCH(const QByteArray, routes);
    QFETCH(const QString, gateway);
    const QHostAddress found = DefaultGateway(routes);
    QCOMPARE(found.isNull() ? QString() : found.toString(), gateway);
}

void TestRouterWorker::onlyTheGatewayIsBelieved_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("believed");
    QTest::newRow("the gateway") << "http://10.199.2.1:5000/rootDesc.xml" << true;
    QTest::newRow("the gateway, IPv4-mapped") << "http://[::ffff:10.199.2.1]:5000/ctl" << true;
    QTest::newRow("another host on the LAN") << "http://10.199.2.3:5000/rootDesc.xml" << false;
    QTest::newRow("a host outside") << "http://203.0.113.66/ctl" << false;
    // A name is turned down whatever it might resolve to: only an address written in the URL can
    // be compared with the gateway's.
    QTest::newRow("a name") << "http://gateway.lan:5000/rootDesc.xml" << false;
    QTest::newRow("a name that begins like the gateway") << "http://10.199.2.1.example/" << false;
    // What stands before the @ is a user name; the host that would be contacted is 10.199.2.3.
    QTest::newRow("the gateway as a user name") << "http://10.199.2.1@10.199.2.3/ctl" << false;
    QTest::newRow("not HTTP") << "ftp://10.199.2.1/ctl" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRouterWorker::onlyTheGatewayIsBelieved() {
    QFETCH(const QString, url);
    QFETCH(const bool, believed);
    QCOMPARE(OnGateway(url, QHostAddress(QStringLiteral("10.199.2.1"))), believed);
}

void TestRouterWorker::firewallDescriptionFromASearchAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("location");
    const QByteArray ok = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n";
    const QByteArray url = "http://[2001:db8:1::1]:39931/rootDesc.xml";
    QTest::newRow("as a router writes it") << ok + "LOCATION: " + url + "\r\nEXT:\r\n\r\n" << url;
    // Header names do not depend on case, and the blank after the colon may be left out.
    QTest::newRow("the name in small letters, no blank") << ok + "location:" + url + "\r\n" << url;
    QTest::newRow("lines ended by a line feed alone") << "HTTP/1.1 200 OK\nLocation: " + url + "\n"
                                                      << url;
    QTest::newRow("not a success") << "HTTP/1.1 404 Not Found\r\nLOCATION: " + url + "\r\n"
                                   << QByteArray();
    // The first line decides: a request carries headers too, but it is not an answer, so its
    // location does not count.
    QTest::newRow("a search, not an answer") << "M-SEARCH * HTTP/1.1\r\nLOCATION: " + url + "\r\n"
                                             << QByteArray();
    QTest::newRow("no location") << ok + "ST: upnp:rootdevice\r\n" << QByteArray();
    QTest::newRow("not over HTTP") << ok + "LOCATION: file:///etc/passwd\r\n" << QByteArray();
    // Everything but the length is in order here, so it is the length that has this URL refused.
    QTest::newRow("too long") << ok + "LOCATION: http://[2001:db8:1::1]/" + QByteArray(300, 'a') +
                                     "\r\n"
                              << QByteArray();
    // The first location is the answer's: a second one cannot replace a bad first.
    QTest::newRow("a bad location, then a good one")
        << ok + "LOCATION: ftp://x/\r\nLOCATION: " + url + "\r\n"
        << QByteArray();
    QTest::newRow("a header that only ends in location") << ok + "X-LOCATION: " + url + "\r\n"
                                                         << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestRouterWorker::firewallDescriptionFromASearchAnswer() {
    QFETCH(const QByteArray, answer);
    QFETCH(const QByteArray, location);
    // No location is compared as an empty one, so one column covers both results.
    QCOMPARE(SsdpLocation(answer).value_or(QByteArray()), location);
}

void TestRouterWorker::firewallOnlyOnTheHostThatAnswered_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("answeredFrom");
    QTest::addColumn<bool>("believed");
    const QString router = QStringLiteral("2001:db8:1::1");
    QTest::newRow("its own description")
        << QByteArray("http://[2001:db8:1::1]:39931/rootDesc.xml") << router << true;
    // The same address with other capitals and a written-out zero: the addresses are compared, not
    // their spelling.
    QTest::newRow("written otherwise")
        << QByteArray("http://[2001:DB8:1:0::1]/ctl/IP6FCtl") << router << true;
    // The sender's address names the interface it came in on, %2, which the URL cannot know; the
    // difference must not count.
    QTest::newRow("answered on an interface")
        << QByteArray("http://[fe80::1]:5000/") << QStringLiteral("fe80::1%2") << true;
    QTest::newRow("another host's")
        << QByteArray("http://[2001:db8:1::3]:39931/rootDesc.xml") << router << false;
    QTest::newRow("an IPv4 host's")
        << QByteArray("http://10.199.2.1:39931/rootDesc.xml") << router << false;
    QTest::newRow("a name") << QByteArray("http://router.local:39931/rootDesc.xml") << router
                            << false;
    QTest::newRow("the router as a user name, another host")
        << QByteArray("http://[2001:db8:1::1]@[2001:db8:1::3]/") << router << false;
    // Neither side yields an address here, and two missing addresses must not pass for equal ones.
    QTest::newRow("a name, from nowhere known")
        << QByteArray("http://router.local:39931/rootDesc.xml") << QString() << false;
    QTest::newRow("not a URL") << QByteArray("http://[2001:db8:1::1") << router << false;
    QTest::newRow("empty") << QByteArray() << router << false;
}

void TestRouterWorker::firewallOnlyOnTheHostThatAnswered() {
    QFETCH(const QByteArray, url);
    QFETCH(const QString, answeredFrom);
    QFETCH(const bool, believed);
    QCOMPARE(LiesOn(url, QHostAddress(answeredFrom)), believed);
}

// The signals and timed waits need an application with an event loop, but no window is shown, so
// the test runs without a display.
QTEST_GUILESS_MAIN(TestRouterWorker)
#include "tst_routerworker.moc"
