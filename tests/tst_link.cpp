// SPDX-License-Identifier: MIT
// The link over real connections on loopback, where every 127.0.0.x stands for a computer of its
// own: who is let in, which connection the game goes over, what the player's own call closes,
// and what the window is told.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <memory>
#include <vector>

#include "link/link.h"
#include "platform/base/errorreport.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/serversocket.h"
#include "platform/sockets/socketfailure.h"
#include "support/plainsockets.h"

namespace {

constexpr int PatienceMs = 10000;

QHostAddress Computer(int number) {
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(number));
}

// One computer's end of a connection to the link: it called ("in 2": 127.0.0.2 calls), or the
// player called it ("out 2"); or none, where a step closed the connection of an earlier one
// ("gone 1") or let the moment of both calling at once pass ("later").
struct Peer {
    QString step;
    std::unique_ptr<QTcpServer> listener;
    QTcpSocket* socket = nullptr;
    std::unique_ptr<QTcpSocket> caller;
    QByteArray received;

    bool stands() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
    void read() {
        if (socket)
            received += socket->readAll();
    }
};

// A link on ports the system picks, and the computers that the steps of a scene bring to it.
class Scene {
public:
    Scene()
        : link(0, 0) {
        // The link tells the window; it reports nothing itself.
        SetErrorReport([this](const QString& message) { reports << message; });
        QObject::connect(&link, &Link::peerArrived, [this] { ++arrivals; });
        QObject::connect(&link, &Link::changed, [this](const LinkState& state) { shown = state; });
        link.listen();
    }

    // Runs a step, and waits until the link has decided on it.
    bool run(const QString& step) {
        auto peer = std::make_unique<Peer>();
        peer->step = step;
        const int computer = step.section(QLatin1Char(' '), 1).toInt();
        if (step == QStringLiteral("later")) {
            peers.push_back(std::move(peer));
            QElapsedTimer since;
            since.start();
            return QTest::qWaitFor([&] { return since.hasExpired(CallBackWindowMs + 500); },
                                   CallBackWindowMs + PatienceMs);
        }
        if (step.startsWith(QStringLiteral("gone"))) {
            peers.push_back(std::move(peer));
            const int before = link.acceptedCount();
            peers.at(computer)->socket->disconnectFromHost();
            return QTest::qWaitFor([&] { return link.acceptedCount() < before; }, PatienceMs);
        }
        if (step.startsWith(QStringLiteral("in"))) {
            peer->caller = std::make_unique<QTcpSocket>();
            peer->socket = peer->caller.get();
            const int before = link.acceptedCount();
            if (!peer->socket->bind(Computer(computer)))
                return false;
            peer->socket->connectToHost(QHostAddress::LocalHost, link.listeningPort());
            if (!peer->socket->waitForConnected(PatienceMs))
                return false;
            // Taken, or refused at once or after a check of the partner.
            Peer* const waiting = peer.get();
            peers.push_back(std::move(peer));
            return QTest::qWaitFor(
                [&] {
                    return link.acceptedCount() > before ||
                           waiting->socket->state() == QAbstractSocket::UnconnectedState;
                },
                PatienceMs);
        }
        peer->listener = std::make_unique<QTcpServer>();
        if (!peer->listener->listen(Computer(computer)))
            return false;
        link.setCallPort(peer->listener->serverPort());
        link.call(Computer(computer).toString(), {});
        QTcpServer* const listener = peer->listener.get();
        if (!QTest::qWaitFor([&] { return link.calling() && listener->hasPendingConnections(); },
                             PatienceMs))
            return false;
        peer->socket = listener->nextPendingConnection();
        peers.push_back(std::move(peer));
        return true;
    }

    ~Scene() { SetErrorReport({}); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    QStringList reports;
    Link link;
    std::vector<std::unique_ptr<Peer>> peers;
    int arrivals = 0;
    LinkState shown;
};

} // namespace

class TestLink : public QObject {
    Q_OBJECT

private slots:
    void partner_data();
    void partner();
    void failures_data();
    void failures();
    void sendsNothingWithoutLink();
    void listeningEndsTheCall();
};

void TestLink::partner_data() {
    QTest::addColumn<QStringList>("steps");
    // The steps whose connections stand at the end, and the one the game goes over (-1: none).
    QTest::addColumn<QList<int>>("standing");
    QTest::addColumn<int>("link");
    // How often a new peer became the link.
    QTest::addColumn<int>("arrivals");

    QTest::newRow("nobody") << QStringList{} << QList<int>{} << -1 << 0;
    QTest::newRow("a computer calls") << QStringList{"in 2"} << QList<int>{0} << 0 << 1;
    QTest::newRow("a stranger while the link stands")
        << QStringList{"in 2", "in 3"} << QList<int>{0} << 0 << 1;
    QTest::newRow("the partner's address again while its link lives")
        << QStringList{"in 2", "in 2"} << QList<int>{0} << 0 << 1;
    QTest::newRow("the player calls") << QStringList{"out 2"} << QList<int>{0} << 0 << 0;
    QTest::newRow("a stranger while the player's call stands")
        << QStringList{"out 2", "in 3"} << QList<int>{0} << 0 << 0;
    QTest::newRow("the partner calls back as the player's call stands")
        << QStringList{"out 2", "in 2"} << QList<int>{0, 1} << 0 << 0;
    QTest::newRow("the partner's address after the moment of calling at once")
        << QStringList{"out 2", "later", "in 2"} << QList<int>{0} << 0 << 0;
    QTest::newRow("a second call back")
        << QStringList{"out 2", "in 2", "in 2"} << QList<int>{0, 1} << 0 << 0;
    QTest::newRow("a second call back, the first gone")
        << QStringList{"out 2", "in 2", "gone 1", "in 2"} << QList<int>{0} << 0 << 0;
    QTest::newRow("the player calls another: the caller goes")
        << QStringList{"in 3", "out 2"} << QList<int>{1} << 1 << 1;
    QTest::newRow("the player calls the caller: both stay, the call is the link")
        << QStringList{"in 2", "out 2"} << QList<int>{0, 1} << 1 << 1;
}

void TestLink::partner() {
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, standing);
    QFETCH(int, link);
    QFETCH(int, arrivals);

    Scene scene;
    for (const QString& step : steps)
        QVERIFY2(scene.run(step), qPrintable(step));
    for (std::size_t i = 0; i < scene.peers.size(); ++i) {
        Peer& peer = *scene.peers[i];
        if (standing.contains(int(i)))
            QVERIFY2(peer.stands(), qPrintable(peer.step));
        else
            QTRY_VERIFY2(!peer.stands(), qPrintable(peer.step));
    }

    scene.link.send("{5,7}");
    if (link >= 0) {
        Peer& over = *scene.peers[link];
        QTRY_COMPARE((over.read(), over.received), QByteArray("{5,7}"));
    }
    // The send flushed to the kernel, and loopback delivers at once: bytes sent elsewhere are
    // waiting to be read by now.
    for (std::size_t i = 0; i < scene.peers.size(); ++i) {
        if (int(i) == link)
            continue;
        if (scene.peers[i]->socket)
            scene.peers[i]->socket->waitForReadyRead(0);
        scene.peers[i]->read();
        QVERIFY2(scene.peers[i]->received.isEmpty(), qPrintable(scene.peers[i]->step));
    }
    QCOMPARE(scene.arrivals, arrivals);
    if (link < 0) {
        QCOMPARE(scene.shown, (LinkState{LinkState::Shown::Listening, {}}));
    } else if (steps.at(link).startsWith(QStringLiteral("in"))) {
        QCOMPARE(scene.shown,
                 (LinkState{LinkState::Shown::Connected,
                            Computer(steps.at(link).section(' ', 1).toInt()).toString()}));
    } else {
        // Named as the resolver names the address, once it has.
        QTRY_COMPARE(scene.shown.shown, LinkState::Shown::Called);
        QVERIFY(!scene.shown.peer.isEmpty());
    }
    QVERIFY(scene.reports.isEmpty());
}

void TestLink::failures_data() {
    QTest::addColumn<QStringList>("steps");
    // Which step's peer resets its connection, or closes it normally.
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("told");

    const QString reset = QString::number(ECONNRESET);
    QTest::newRow("the partner resets")
        << QStringList{"in 2"} << 0 << true << QStringList{"partner failed " + reset};
    QTest::newRow("the partner closes") << QStringList{"in 2"} << 0 << false << QStringList{};
    QTest::newRow("the call back beside the player's call resets")
        << QStringList{"out 2", "in 2"} << 1 << true
        << QStringList{"failed " + reset + " listed=0"};
    QTest::newRow("the player's call is reset")
        << QStringList{"out 2"} << 0 << true << QStringList{"call failed", "call ended"};
    QTest::newRow("the player's call is closed")
        << QStringList{"out 2"} << 0 << false << QStringList{"call ended"};
}

// The partner's failure and the player's own call's are told for the chat; any other
// connection's, for the error box, only once it has left the list.
void TestLink::failures() {
    QFETCH(QStringList, steps);
    QFETCH(int, ending);
    QFETCH(bool, reset);
    QFETCH(QStringList, told);

    Scene scene;
    for (const QString& step : steps)
        QVERIFY2(scene.run(step), qPrintable(step));
    QStringList log;
    Link& link = scene.link;
    connect(&link, &Link::partnerFailed, this,
            [&](int number) { log << QStringLiteral("partner failed %1").arg(number); });
    connect(&link, &Link::failed, this, [&](int number) {
        log << QStringLiteral("failed %1 listed=%2").arg(number).arg(link.acceptedCount());
    });
    connect(&link, &Link::callFailed, this, [&] { log << QStringLiteral("call failed"); });
    connect(&link, &Link::callEnded, this, [&] { log << QStringLiteral("call ended"); });
    const int listed = link.acceptedCount();
    const bool accepted = steps.at(ending).startsWith(QStringLiteral("in"));

    QTcpSocket& socket = *scene.peers[ending]->socket;
    if (reset)
        ResetAndClose(socket);
    else
        socket.disconnectFromHost();
    if (accepted)
        QTRY_COMPARE(link.acceptedCount(), listed - 1);
    else
        QTRY_VERIFY(!link.calling());
    QTRY_COMPARE(log, told);
    QTest::qWait(50); // nothing more may follow
    QCOMPARE(log, told);
    QVERIFY(scene.reports.isEmpty());
}

// A send before the player's call stands, or after it ended, goes nowhere and fails nothing.
void TestLink::sendsNothingWithoutLink() {
    QTcpServer listener;
    QVERIFY(listener.listen(Computer(2)));
    Link link(0, listener.serverPort());
    link.send("while idle;");
    link.call(Computer(2).toString(), {});
    link.send("while calling;");
    QTRY_VERIFY(link.calling() && listener.hasPendingConnections());
    QTcpSocket* const called = listener.nextPendingConnection();
    link.send("linked;");
    QSignalSpy ended(&link, &Link::callEnded);
    link.hangUp();
    QCOMPARE(ended.size(), 1);
    link.send("after;");
    QTRY_COMPARE(called->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(called->readAll(), QByteArray("linked;"));
}

// Listening ends the player's own call; stopping closes every accepted connection.
void TestLink::listeningEndsTheCall() {
    Scene scene;
    QVERIFY(scene.run(QStringLiteral("out 2")));
    QVERIFY(scene.run(QStringLiteral("in 2")));
    QSignalSpy ended(&scene.link, &Link::callEnded);
    scene.link.listen();
    QCOMPARE(ended.size(), 1);
    QVERIFY(!scene.link.calling());
    QCOMPARE(scene.shown, (LinkState{LinkState::Shown::Connected, Computer(2).toString()}));

    scene.link.stopListening();
    QCOMPARE(scene.link.listeningPort(), 0);
    QCOMPARE(scene.shown, LinkState{});
    QTRY_VERIFY(!scene.peers[1]->stands());
    try {
        scene.link.send("nowhere");
    } catch (const SocketFailure& failure) {
        QFAIL(failure.what());
    }
}

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
