// SPDX-License-Identifier: MIT
// "LocalIP" on a home computer behind a router: the window lives on the home computer of a
// network of the test's own, where Debian's miniupnpd runs on the router (or nothing maps ports),
// and the box it shows is read as the player reads it.
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

#include "app/unit1.h"
#include "e2e/homenetwork.h"
#include "e2e/skiporfail.h"
#include "net/localaddress.h"
#include "router/homerouter.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"

namespace {

constexpr quint16 Port = 1024;
constexpr int RouterDeadlineMs = 30000;

// The first line of the box, as "LocalIP" finds this computer's address.
QString LocalLine() {
    const QHostInfo own = QHostInfo::fromName(QHostInfo::localHostName());
    return LocalIPAddress(own, QNetworkInterface::allAddresses()).toString();
}

void PressLocalIP(const TForm1& window) {
    window.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
}

} // namespace

class TestLocalIP : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boxShowsWhatTheRouterSaid_data();
    void boxShowsWhatTheRouterSaid();
    void pressWhileSearchingWaitsForTheRouter_data();
    void pressWhileSearchingWaitsForTheRouter();

private:
    std::unique_ptr<HomeNetwork> network_;
    std::unique_ptr<ModalWatcher> watcher_;
};

void TestLocalIP::initTestCase() {
    if (const QString missing = HomeNetwork::MissingForHomeComputer(); !missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    network_ = std::make_unique<HomeNetwork>();
    const QString home = network_->becomeHomeComputer();
    QVERIFY2(home.isEmpty(), qPrintable(home));
    QVERIFY(!LocalLine().isEmpty());
}

void TestLocalIP::init() {
    watcher_ = std::make_unique<ModalWatcher>();
}

void TestLocalIP::cleanup() {
    watcher_.reset();
    if (QTest::currentTestFailed())
        qInfo().noquote() << "miniupnpd said:\n" << network_->routerLog();
    network_->stopRouter();
}

void TestLocalIP::boxShowsWhatTheRouterSaid_data() {
    QTest::addColumn<std::optional<RouterSettings>>("router");
    QTest::addColumn<QString>("internetLine");
    // What the router answers, and how the box words each answer, have suites of their own;
    // here a window behind a real router asks it on each press.
    QTest::newRow("a router") << std::optional(RouterSettings{}) << "Internet: 203.0.114.1";
    // Without a router the box is as it always was: the address alone.
    QTest::newRow("no router") << std::optional<RouterSettings>() << QString();
}

void TestLocalIP::boxShowsWhatTheRouterSaid() {
    QFETCH(const std::optional<RouterSettings>, router);
    QFETCH(const QString, internetLine);
    if (router) {
        const QString started = network_->startRouter(*router);
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }
    HomeRouter home(Port);
    const auto window = TestWindow();
    window->useRouter(&home);
    QTRY_VERIFY_WITH_TIMEOUT(home.search() != HomeRouter::Search::Running, RouterDeadlineMs);

    QElapsedTimer clock;
    clock.start();
    PressLocalIP(*window);
    QTRY_COMPARE_WITH_TIMEOUT(watcher_->boxes.size(), 1, RouterDeadlineMs);
    qInfo("the box opened %lld ms after the press", clock.elapsed());
    const ModalWatcher::Box box = watcher_->boxes.constFirst();
    QCOMPARE(box.title, QStringLiteral("Tavlinor"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.text,
             internetLine.isEmpty() ? LocalLine() : LocalLine() + QLatin1Char('\n') + internetLine);
    QCOMPARE(network_->forwards(Port, HomeNetwork::HomeAddress()),
             internetLine.startsWith(QStringLiteral("Internet: 203.0.114.1")));
    QCOMPARE(network_->pinholes(Port, HomeNetwork::HomeIPv6Address()),
             internetLine.endsWith(HomeNetwork::HomeIPv6Address()));

    // Every press asks again, and one box answers each.
    PressLocalIP(*window);
    QTRY_COMPARE_WITH_TIMEOUT(watcher_->boxes.size(), 2, RouterDeadlineMs);
    QCOMPARE(watcher_->boxes.constLast().text, box.text);
}

void TestLocalIP::pressWhileSearchingWaitsForTheRouter_data() {
    QTest::addColumn<bool>("router");
    QTest::addColumn<QString>("text");
    QTest::newRow("a router") << true << LocalLine() + QStringLiteral("\nInternet: 203.0.114.1");
    // The search goes on longer than a player waits: the address alone, as without a router.
    QTest::newRow("no router") << false << LocalLine();
}

void TestLocalIP::pressWhileSearchingWaitsForTheRouter() {
    QFETCH(const bool, router);
    QFETCH(const QString, text);
    if (router) {
        const QString started = network_->startRouter({});
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }
    HomeRouter home(Port);
    const auto window = TestWindow();
    window->useRouter(&home);
    QCOMPARE(home.search(), HomeRouter::Search::Running);
    QElapsedTimer clock;
    clock.start();
    PressLocalIP(*window);
    // The press has returned with no box yet: the window goes on while the router is asked.
    QCOMPARE(watcher_->boxes.size(), 0);
    QCOMPARE(home.search(), HomeRouter::Search::Running);
    // A second press meanwhile brings no second box.
    PressLocalIP(*window);
    QTRY_COMPARE_WITH_TIMEOUT(watcher_->boxes.size(), 1, RouterDeadlineMs);
    qInfo("the box opened %lld ms after the press", clock.elapsed());
    QCOMPARE(watcher_->boxes.constFirst().text, text);
    // A search that ends later opens nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(home.search() != HomeRouter::Search::Running, RouterDeadlineMs);
    QCOMPARE(watcher_->boxes.size(), 1);
}

QTEST_MAIN(TestLocalIP)
#include "tst_localip.moc"
