// SPDX-License-Identifier: MIT
// Windows and peers over IPv6 and IPv4 together, on a network of the test's own: only loopback,
// and a hosts file that gives the names it connects to.
#include <QApplication>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/unit1.h"
#include "e2e/skiporfail.h"
#include "link/link.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/serversocket.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"
#include "support/networknamespace.h"
#include "support/plainsockets.h"
#include "support/rawpeer.h"

namespace {

// Texts the windows must show to the letter. The first two are read from the status line and the
// third from the chat, and a host name or address follows the last two directly.
const QString Listening = QStringLiteral("Listening...");
const QString ConnectedTo = QStringLiteral("Connected to: ");
const QString ErrorLine = QStringLiteral("Error connecting to : ");
const QHostAddress IPv6Loopback(QHostAddress::LocalHostIPv6);

// Each name's first address is the resolver's first choice: ::1 before any IPv4 address, and
// 127.0.0.1 before the other loopback addresses (its own, so the longest match).
const QByteArray Hosts = "127.0.0.1 localhost\n"
                         "::1 localhost ip6-localhost ip6-loopback\n"
                         "127.0.0.1 refusing.lan\n"
                         "127.0.0.2 refusing.lan\n"
                         "127.0.0.1 silent.lan\n"
                         "127.0.0.3 silent.lan\n"
                         "::1 dual.lan\n"
                         "127.0.0.4 dual.lan\n"
                         "::1 nobody.lan\n"
                         "127.0.0.1 nobody.lan\n";

// How both loopback addresses are named back, from the hosts file above.
const QString LoopbackName = QStringLiteral("localhost");

// A listener on 127.0.0.1 whose queue of connections not yet accepted is full: the system drops
// every further SYN without an answer, as a network that swallows packets does.
class SilentListener {
public:
    // Fills the queue with one connection of its own. The socket is made by hand because nothing
    // may ever accept from it: a single accept would free a place, and the next caller would get
    // its answer.
    explicit SilentListener(quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                     ::listen(fd_, 0) == 0;
        // With a backlog of 0 Linux still queues one finished connection. This is that one, and
        // the next SYN finds no room.
        filler_.connectToHost(QHostAddress::LocalHost, port);
        listening_ = listening_ && filler_.waitForConnected(5000);
    }
    ~SilentListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
    QTcpSocket filler_;
};

} // namespace

// Qt Test runs the slots in the order they are declared, with init() and cleanup() around each
// data row. Every row therefore gets a fresh watcher_, and the boxes it counts are its own.
class TestDualStack : public QObject {
    Q_OBJECT

public:
    // Takes the reason why the test's own network could not be had. It is empty when the network
    // is there, and only then do the tests run.
    explicit TestDualStack(QString unavailable)
        : unavailable_(std::move(unavailable)) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkedOverIPv6();
    void acceptedPeers_data();
    void acceptedPeers();
    void everyAddressOfAName_data();
    void everyAddressOfAName();
    void noAddressOfANameAnswers();
    void portTaken_data();
    void portTaken();
    // Must stay the last slot declared: IPv6 is not switched on again, and the tests above need
    // ::1.
    void machineWithoutIPv6();

private:
    QString unavailable_;
    std::unique_ptr<ModalWatcher> watcher_;
};

void TestDualStack::initTestCase() {
    if (!unavailable_.isEmpty())
        return SkipOrFailForWantOf(unavailable_);
}

void TestDualStack::init() {
    watcher_ = std::make_unique<ModalWatcher>();
}

void TestDualStack::cleanup() {
    watcher_.reset();
}

void TestDualStack::linkedOverIPv6() {
    LinkedWindows windows(*watcher_, QStringLiteral("::1"));
    QVERIFY(windows.linked());
    // The two ends name each other differently. The connecting window shows the name found for
    // ::1, the accepting one the bare address.
    QCOMPARE(windows.connecting->StatusText(), ConnectedTo + LoopbackName);
    QCOMPARE(windows.accepting->StatusText(), ConnectedTo + QStringLiteral("::1"));
    QVERIFY(windows.accepting->IsServer);

    Say(*windows.connecting, QStringLiteral("over IPv6"));
    QTRY_COMPARE(ChatLines(*windows.accepting), QStringList{"over IPv6"});
    Say(*windows.accepting, QStringLiteral("both ways"));
    QTRY_COMPARE(ChatLines(*windows.connecting).constLast(), QStringLiteral("both ways"));
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestDualStack::acceptedPeers_data() {
    QTest::addColumn<QHostAddress>("from");
    QTest::addColumn<QString>("status");
    QTest::newRow("IPv6 peer") << IPv6Loopback << ConnectedTo + QStringLiteral("::1");
    // It reaches the one listening socket as ::ffff:127.0.0.1.
    QTest::newRow("IPv4 peer through the dual-stack socket")
        << QHostAddress(QHostAddress::LocalHost) << ConnectedTo + QStringLiteral("127.0.0.1");
}

void TestDualStack::acceptedPeers() {
    QFETCH(QHostAddress, from);
    QFETCH(QString, status);

    const auto window = TestWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*window, from));
    // Compared at once, without waiting: the test relies on connectTo() returning only after the
    // window has taken the peer in.
    QCOMPARE(window->StatusText(), status);

    peer.send("{5,6}");
    QTRY_COMPARE(MoveList(*window).constLast(), QStringLiteral("{5,6}"));
    // Moves count from 1 and Cells from 0, so {5,6} lands in Cells[4][5]. The first move of a game
    // is a cross.
    QCOMPARE(window->Board.Cells[4][5], Cross);
    window->SendToPeer(QStringLiteral("{7,7}"));
    QCOMPARE(peer.receive(5), QByteArray("{7,7}"));
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestDualStack::everyAddressOfAName_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QHostAddress>("first");
    QTest::addColumn<QHostAddress>("second");
    QTest::addColumn<bool>("silent");
    const QHostAddress loopback(QHostAddress::LocalHost);
    QTest::newRow("the first address refuses")
        << QStringLiteral("refusing.lan") << loopback << QHostAddress("127.0.0.2") << false;
    // The system would wait minutes for this one; the test waits seconds.
    QTest::newRow("the first address never answers")
        << QStringLiteral("silent.lan") << loopback << QHostAddress("127.0.0.3") << true;
    QTest::newRow("an IPv6 address first, refusing")
        << QStringLiteral("dual.lan") << IPv6Loopback << QHostAddress("127.0.0.4") << false;
}

// The peer listens on the second address alone, so the window gets through only if it goes on
// after the first one fails. Up to 20 seconds are allowed, because a silent address has to be
// given up on first.
void TestDualStack::everyAddressOfAName() {
    QFETCH(QString, host);
    QFETCH(QHostAddress, first);
    QFETCH(QHostAddress, second);
    QFETCH(bool, silent);
    // The row proves something only if the resolver gives the addresses in this order. The other
    // way round, the first attempt would already succeed.
    QCOMPARE(QHostInfo::fromName(host).addresses(), (QList<QHostAddress>{first, second}));

    const auto window = TestWindow();
    RawPeer peer;
    PeerListener listener(peer, second);
    QVERIFY(listener.isListening());
    std::unique_ptr<SilentListener> swallower;
    if (silent) {
        swallower = std::make_unique<SilentListener>(listener.serverPort());
        QVERIFY(swallower->listening());
    }
    PressConnect(*window, *watcher_, host, listener.serverPort());
    // Named back from the second address: that is where the connection went.
    QTRY_COMPARE_WITH_TIMEOUT(window->StatusText(), ConnectedTo + host, 20000);
    QVERIFY(window->link()->calling());

    window->SendToPeer(QStringLiteral("{3,4}"));
    QCOMPARE(peer.receive(5), QByteArray("{3,4}"));
    peer.send("{5,5}");
    QTRY_COMPARE(MoveList(*window).constLast(), QStringLiteral("{5,5}"));
    // The failed first address must leave no error line in the chat, since the connection as a
    // whole succeeded.
    QCOMPARE(ChatLines(*window), QStringList());
    QVERIFY(!window->ListenToggle);
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestDualStack::noAddressOfANameAnswers() {
    const auto window = TestWindow();
    PressConnect(*window, *watcher_, QStringLiteral("nobody.lan"), ClosedPort());
    QTRY_COMPARE(ChatLines(*window), QStringList{ErrorLine + QStringLiteral("nobody.lan")});
    QTest::qWait(200); // a line for each address would be here by now
    // The first comparison passes as soon as one line is there, so only this second look can catch
    // a late extra one.
    QCOMPARE(ChatLines(*window), QStringList{ErrorLine + QStringLiteral("nobody.lan")});
    QCOMPARE(window->StatusText(), Listening);
    QVERIFY(!window->ListenToggle);
    QVERIFY(!window->link()->calling());
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestDualStack::portTaken_data() {
    QTest::addColumn<QHostAddress>("holder");
    QTest::addColumn<bool>("box");
    QTest::newRow("on IPv4: the bind box, once") << QHostAddress(QHostAddress::AnyIPv4) << true;
    // The IPv6 socket cannot be had, as on a machine without IPv6: IPv4 alone, silently.
    QTest::newRow("on IPv6 only: IPv4 alone") << QHostAddress(QHostAddress::AnyIPv6) << false;
}

// The other server takes a port the system picks, and the window is then told to use that same
// port. Qt binds AnyIPv6 for IPv6 only, which leaves the port free on IPv4 in the second row.
void TestDualStack::portTaken() {
    QFETCH(QHostAddress, holder);
    QFETCH(bool, box);

    QTcpServer other;
    QVERIFY(other.listen(holder, 0));
    const TForm1 window(other.serverPort(), 0);
    // The whole list is compared, so a second box for the same port would fail the row too.
    QCOMPARE(watcher_->texts(),
             box ? QStringList{"Windows socket error: Address already in use (98), on API 'bind'"}
                 : QStringList());
    QCOMPARE(window.StatusText(), box ? QString() : Listening);
    QCOMPARE(window.link()->listening(), !box);
    // With the port taken on IPv4 the window does not listen, so there is nothing for a peer to
    // reach.
    if (box)
        return;
    RawPeer peer;
    QVERIFY(peer.connectTo(window));
    QCOMPARE(window.StatusText(), ConnectedTo + QStringLiteral("127.0.0.1"));
}

// Last: it takes IPv6 away from this test's network.
void TestDualStack::machineWithoutIPv6() {
    // "all" and "default" cover the present interfaces and later ones; "lo" names the loopback
    // itself, the one used here.
    for (const char* where : {"all", "default", "lo"}) {
        const QString problem = SetNetworkValue(
            QStringLiteral("net/ipv6/conf/%1/disable_ipv6").arg(QLatin1String(where)), "1");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QTcpServer probe;
    // Makes sure that ::1 is really gone. Otherwise the rest would pass on an ordinary dual-stack
    // machine and show nothing.
    QVERIFY2(!probe.listen(IPv6Loopback, 0), "IPv6 still works");

    const auto window = TestWindow();
    QCOMPARE(watcher_->boxes.size(), 0);
    QCOMPARE(window->StatusText(), Listening);
    QVERIFY(window->link()->listening());
    RawPeer peer;
    QVERIFY(peer.connectTo(*window));
    QCOMPARE(window->StatusText(), ConnectedTo + QStringLiteral("127.0.0.1"));
    peer.send("Guest: hello");
    QTRY_COMPARE(ChatLines(*window), QStringList{"Guest: hello"});
    QCOMPARE(watcher_->boxes.size(), 0);
}

// Written out because QTEST_MAIN would create the application first. On Linux a network namespace
// belongs to a thread, so a thread already running would stay in the old network.
int main(int argc, char** argv) {
    // Before Qt starts a thread of its own.
    QString unavailable = EnterOwnNetwork(Hosts);
    QApplication app(argc, argv);
    // The reason is handed on rather than acted on here, so that initTestCase() reports it as a
    // test result.
    TestDualStack test(std::move(unavailable));
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dualstack.moc"
