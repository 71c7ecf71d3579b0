// SPDX-License-Identifier: MIT
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "app/unit1.h"
#include "board/pole.h"
#include "link/link.h"
#include "net/localaddress.h"
#include "platform/base/handlers.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/connection.h"
#include "platform/sockets/serversocket.h"
#include "platform/widgets/messagebox.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"
#include "support/plainsockets.h"
#include "support/rawpeer.h"
#include "support/runahead.h"

namespace {

const QString Listening = QStringLiteral("Listening...");
const QString ConnectedTo = QStringLiteral("Connected to: ");
const QString ErrorLine = QStringLiteral("Error connecting to : ");
const QString Loopback = QStringLiteral("127.0.0.1");
// What a send on a connection already gone says.
const QString NotConnected = QStringLiteral(
    "Windows socket error: Transport endpoint is not connected (107), on API 'send'");

// What the connecting side names 127.0.0.1: this machine's resolver decides; without a name
// Qt gives back the address itself.
QString LoopbackName() {
    // Given an address, fromName does a reverse lookup and blocks until it is answered.
    const QString name = QHostInfo::fromName(Loopback).hostName();
    // Without a name the status text expected after a call out is the bare "Connected to: " with
    // nothing behind it.
    return name == Loopback ? QString() : name;
}

QString Repeated(char c, int count) {
    return QString(count, QLatin1Char(c));
}

// Another computer, as loopback sees it: every 127.x.y.z is this one.
const QHostAddress Elsewhere(QStringLiteral("127.0.0.2"));

// A press on cell (x, y) of the window's board.
void PressCell(TForm1& window, int x, int y) {
    // Cells count from 1 and are 14 pixels wide, and 7 more pixels reach the middle: cell (3, 3)
    // is pressed at 14 * 2 + 7 = 35 on both axes, well away from its neighbours.
    window.Image1MouseDown(14 * (x - 1) + 7, 14 * (y - 1) + 7);
}

} // namespace

// Takes what the desktop is asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // Grows by one for each file the window asks the desktop to open; its size therefore counts
    // how often the sound was started.
    QList<QUrl> urls;

public slots:
    // Qt finds this by the name "open" given to setUrlHandler, so it must stay a slot taking one
    // QUrl; a rename would not be caught when compiling.
    void open(const QUrl& url) { urls.append(url); }
};

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linkedWindows_data();
    void linkedWindows();
    void sendWithoutConnection_data();
    void sendWithoutConnection();
    void sentBytesArriveWhole_data();
    void sentBytesArriveWhole();
    void anotherPeerWhileLinked_data();
    void anotherPeerWhileLinked();
    void callBackBesideTheLinkFails();
    void strangerBetweenLinkedWindows_data();
    void strangerBetweenLinkedWindows();
    void partnerComesBack_data();
    void partnerComesBack();
    void bothConnectAtOnce();
    void reconnectAfterDisconnect();
    void nextPeerAfterTheFirstLeft();
    void soundAtMostOnceInAWhile();
    void acceptedPeerLeaves_data();
    void acceptedPeerLeaves();
    void acceptedPeerResetsWhileSent_data();
    void acceptedPeerResetsWhileSent();
    void connectFails_data();
    void connectFails();
    void connectDialog();
    void cancelWhileConnected();
    void statusNamesTheLinkLeft();
    void outgoingPeerEnds_data();
    void outgoingPeerEnds();
    void takenPort();
    void localIP();

private:
    // Presses "Connect" on `window` towards `port` of 127.0.0.1 and waits for the status text.
    bool connectOut(TForm1& window, quint16 port);

    // Made anew for each row, because tests compare the total number of boxes seen, usually with
    // 0.
    std::unique_ptr<ModalWatcher> watcher_;
    // Registered with QDesktopServices by plain pointer, so it has to outlive the registration
    // that cleanup takes back.
    OpenedUrls opened_;
};

void TestConnection::init() {
    // The watcher must exist before any window is built: takenPort expects a box that appears
    // while the constructor is still running.
    watcher_ = std::make_unique<ModalWatcher>();
    opened_.urls.clear();
    // From here a file URL is recorded in opened_ and not handed to the desktop, so no player
    // starts during the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
}

void TestConnection::cleanup() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // A failed QVERIFY leaves its test early, but cleanup still runs, so the sound file can't leak
    // into a row that needs it absent. Removing a file that isn't there merely returns false.
    QFile::remove(QStringLiteral("01.mp3"));
    watcher_.reset();
}

bool TestConnection::connectOut(TForm1& window, quint16 port) {
    PressConnect(window, *watcher_, Loopback, port);
    // The outgoing side shows the name found for the address, not the address itself. A timeout is
    // returned as false so that the caller's QVERIFY fails at the caller's own line and ends that
    // test.
    return QTest::qWaitFor([&] { return window.StatusText() == ConnectedTo + LoopbackName(); },
                           10000);
}

void TestConnection::linkedWindows_data() {
    QTest::addColumn<bool>("soundThere");
    QTest::newRow("01.mp3 in the working folder") << true;
    QTest::newRow("no 01.mp3") << false;
}

void TestConnection::linkedWindows() {
    QFETCH(bool, soundThere);
    // An empty file is enough, since the test looks only at the request to open it and nothing
    // plays it.
    if (soundThere) {
        QFile sound(QStringLiteral("01.mp3"));
        QVERIFY(sound.open(QIODevice::WriteOnly));
    }

    LinkedWindows windows(*watcher_);
    // Nothing is linked before the event loop runs, so these lines come first.
    Say(*windows.accepting, QStringLiteral("before"));
    Say(*windows.connecting, QStringLiteral("before"));
    QCOMPARE(ChatLines(*windows.accepting).size(), 1);
    // Kept for comparison after linking: the accepting side's chat is emptied when its peer
    // arrives, while the connecting side's must stay as it was.
    const QStringList connectingChat = ChatLines(*windows.connecting);
    QCOMPARE(connectingChat.size(), 1);
    QVERIFY(windows.linked());

    // The two sides word the same link differently: the caller shows the looked-up name, the
    // accepting side the numeric address.
    QCOMPARE(windows.connecting->StatusText(), ConnectedTo + LoopbackName());
    QCOMPARE(windows.accepting->StatusText(), ConnectedTo + Loopback);
    QCOMPARE(ChatLines(*windows.accepting), QStringList());
    QCOMPARE(ChatLines(*windows.connecting), connectingChat);
    QVERIFY(windows.accepting->IsServer);
    QVERIFY(!windows.connecting->IsServer);
    // One entry for two linked windows: the list would differ if both of them started the sound.
    // The URL is built from the absolute path, as the working folder may be anywhere.
    const QList<QUrl> sound{
        QUrl::fromLocalFile(QFileInfo(QStringLiteral("01.mp3")).absoluteFilePath())};
    QCOMPARE(opened_.urls, soundThere ? sound : QList<QUrl>());

    // Each side reads what the other says.
    Say(*windows.connecting, QStringLiteral("hi"));
    const QString fromConnecting = ChatLines(*windows.connecting).constLast();
    // Compared with a one-line list, which also proves that "before" did not come back after the
    // chat was emptied.
    QTRY_COMPARE(ChatLines(*windows.accepting), QStringList{fromConnecting});
    Say(*windows.accepting, QStringLiteral("hello"));
    const QString fromAccepting = ChatLines(*windows.accepting).constLast();
    QTRY_COMPARE(ChatLines(*windows.connecting).constLast(), fromAccepting);
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::sendWithoutConnection_data() {
    QTest::addColumn<bool>("whileResolving");
    QTest::newRow("before Connect") << false;
    QTest::newRow("while the attempt resolves") << true;
}

void TestConnection::sendWithoutConnection() {
    QFETCH(bool, whileResolving);

    const auto window = TestWindow();
    RawPeer peer;
    PeerListener listener(peer);
    // Pressing Connect only starts the attempt, so the two sends below still find no link. In the
    // other row the attempt starts after them.
    if (whileResolving)
        PressConnect(*window, *watcher_, Loopback, listener.serverPort());
    window->SendToPeer(QStringLiteral("{1,1}"));
    window->SendToPeer(QStringLiteral("early"));
    QCOMPARE(watcher_->boxes.size(), 0);
    if (!whileResolving)
        PressConnect(*window, *watcher_, Loopback, listener.serverPort());
    QTRY_COMPARE(window->StatusText(), ConnectedTo + LoopbackName());

    window->SendToPeer(QStringLiteral("late"));
    // Texts sent without a link are dropped, not queued: had they been kept, the peer's first
    // bytes would be "{1,1" and not "late".
    QCOMPARE(peer.receive(4), QByteArray("late"));
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::sentBytesArriveWhole_data() {
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("expected");

    // Long enough that it is unlikely to arrive in one read, so the peer has to gather it piece by
    // piece.
    const QString longLine = Repeated('x', 300000);
    const struct {
        const char* name;
        QStringList texts;
        // Sends follow each other on the wire with nothing between them, so four texts become one
        // run of bytes. Cyrillic takes one byte a letter: the 12 characters of that row are 12
        // bytes, where UTF-8 would need 22.
        QByteArray expected;
    } cases[] = {
        {"a move", {"{12,25}"}, "{12,25}"},
        {"a game in a row", {"{new}", "{1,1}", "{2,2}", "Ann: gg"}, "{new}{1,1}{2,2}Ann: gg"},
        {"Cyrillic in Windows-1251",
         {"Вася: привет"},
         "\xC2\xE0\xF1\xFF: \xEF\xF0\xE8\xE2\xE5\xF2"},
        {"a long line", {longLine}, longLine.toLatin1()},
    };
    // Each of the four cases runs in both directions, which makes eight rows; a window sends on a
    // different socket depending on who called whom.
    for (const bool accepting : {true, false}) {
        for (const auto& c : cases)
            QTest::addRow("%s, %s side", c.name, accepting ? "accepting" : "connecting")
                << accepting << c.texts << c.expected;
    }
}

void TestConnection::sentBytesArriveWhole() {
    QFETCH(bool, accepting);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, expected);

    const auto window = TestWindow();
    RawPeer peer;
    PeerListener listener(peer);
    if (accepting)
        QVERIFY(peer.connectTo(*window));
    else
        QVERIFY(connectOut(*window, listener.serverPort()));

    for (const QString& text : texts)
        window->SendToPeer(text);
    QCOMPARE(peer.receive(expected.size()), expected);
    // Looks at everything read so far, so that a terminator or a repeated piece behind the
    // expected bytes would show.
    QCOMPARE(peer.receivedSoFar(), expected);
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::anotherPeerWhileLinked_data() {
    QTest::addColumn<bool>(
        "connectedOut");                   // linked by this window's connection, or an accepted one
    QTest::addColumn<bool>("fromPartner"); // the second peer comes from the linked one's address
    // Who else is let in is the link's (tst_link); here what the window shows of each kind.
    QTest::newRow("accepted partner, stranger comes") << false << false;
    QTest::newRow("connected out, partner connects in too") << true << true;
}

// While linked, a stranger is closed at once and changes nothing on the screen; the partner
// calling back as this window's own call to it stands is kept, beside the link, as when both
// connect at once: heard, but no new peer, so the chat stays and no sound starts. Sends keep to
// the link.
void TestConnection::anotherPeerWhileLinked() {
    QFETCH(bool, connectedOut);
    QFETCH(bool, fromPartner);
    QFile sound(QStringLiteral("01.mp3"));
    QVERIFY(sound.open(QIODevice::WriteOnly));

    const auto window = TestWindow();
    RawPeer partner;
    PeerListener listener(partner);
    if (connectedOut)
        QVERIFY(connectOut(*window, listener.serverPort()));
    else
        QVERIFY(partner.connectTo(*window));
    Say(*window, QStringLiteral("before"));
    QCOMPARE(partner.receive(6), QByteArray("before"));
    const bool beside = connectedOut && fromPartner;
    const QString status = window->StatusText();
    const qsizetype sounds = opened_.urls.size();

    RawPeer second;
    QVERIFY(second.connectFrom(fromPartner ? QHostAddress(Loopback) : Elsewhere,
                               window->link()->listeningPort()));
    second.send("{5,5}Mallory: hello");
    if (beside) {
        QTRY_COMPARE(MoveList(*window).constLast(), QStringLiteral("{5,5}"));
        QCOMPARE(window->link()->acceptedCount(), 1);
        QCOMPARE(ChatLines(*window), (QStringList{"before", "Mallory: hello"}));
        QVERIFY(window->IsServer);
    } else {
        QVERIFY(second.closedByOtherSide());
        QCOMPARE(window->link()->acceptedCount(), connectedOut ? 0 : 1);
        QCOMPARE(MoveList(*window), QStringList{"{new}"});
        QCOMPARE(ChatLines(*window), QStringList{"before"});
        QCOMPARE(window->IsServer, !connectedOut);
    }
    QCOMPARE(window->StatusText(), status);
    QCOMPARE(opened_.urls.size(), sounds);
    // A live link is never cut by a newcomer.
    QCOMPARE(partner.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(window->link()->calling(), connectedOut);

    window->SendToPeer(QStringLiteral("{7,7}"));
    QCOMPARE(partner.receive(11), QByteArray("before{7,7}"));
    QCOMPARE(second.receivedSoFar(), QByteArray());
    QCOMPARE(watcher_->boxes.size(), 0);
}

// The partner's call back beside this window's own call is not the link: its failure is told in
// a box, not in the chat, and the link goes on.
void TestConnection::callBackBesideTheLinkFails() {
    const auto window = TestWindow();
    RawPeer partner;
    PeerListener listener(partner);
    QVERIFY(connectOut(*window, listener.serverPort()));
    RawPeer calledBack;
    QVERIFY(calledBack.connectFrom(QHostAddress(Loopback), window->link()->listeningPort()));
    QTRY_COMPARE(window->link()->acceptedCount(), 1);

    ResetAndClose(calledBack.socket);
    QTRY_COMPARE(watcher_->texts(), QStringList{QStringLiteral("Asynchronous socket error 104.")});
    QCOMPARE(window->link()->acceptedCount(), 0);
    QCOMPARE(ChatLines(*window), QStringList());
    window->SendToPeer(QStringLiteral("{7,7}"));
    QCOMPARE(partner.receive(5), QByteArray("{7,7}"));
}

void TestConnection::strangerBetweenLinkedWindows_data() {
    QTest::addColumn<bool>("toAccepting");
    QTest::newRow("stranger calls the accepting side") << true;
    QTest::newRow("stranger calls the connecting side") << false;
}

void TestConnection::strangerBetweenLinkedWindows() {
    QFETCH(bool, toAccepting);

    LinkedWindows windows(*watcher_);
    QVERIFY(windows.linked());
    TForm1& called = toAccepting ? *windows.accepting : *windows.connecting;
    Say(*windows.connecting, QStringLiteral("hi"));
    QTRY_COMPARE(ChatLines(*windows.accepting).size(), 1);
    const QStringList chat = ChatLines(called);
    const QString status = called.StatusText();
    const bool isServer = called.IsServer;

    RawPeer stranger;
    QVERIFY(stranger.connectFrom(Elsewhere, called.link()->listeningPort()));
    stranger.send("{9,9}Mallory: let me in");
    QVERIFY(stranger.closedByOtherSide());
    QCOMPARE(called.StatusText(), status);
    QCOMPARE(called.IsServer, isServer);
    QCOMPARE(ChatLines(called), chat);

    // The game goes on between the two, and nothing of it reaches the stranger.
    PressCell(*windows.connecting, 3, 3);
    QTRY_COMPARE(MoveList(*windows.accepting).constLast(), QStringLiteral("{3,3}"));
    PressCell(*windows.accepting, 4, 4);
    QTRY_COMPARE(MoveList(*windows.connecting).constLast(), QStringLiteral("{4,4}"));
    Say(*windows.accepting, QStringLiteral("still you?"));
    QTRY_COMPARE(ChatLines(*windows.connecting).constLast(),
                 ChatLines(*windows.accepting).constLast());
    QCOMPARE(windows.accepting->Board.CellAt(9, 9), Empty);
    QCOMPARE(windows.connecting->Board.CellAt(9, 9), Empty);
    QCOMPARE(stranger.receivedSoFar(), QByteArray());
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::partnerComesBack_data() {
    QTest::addColumn<bool>("oldForgotten");
    QTest::newRow("old link lives") << false;
    QTest::newRow("old link forgotten by the partner's computer") << true;
}

// The partner calls again from its address. While its old link answers, the new call is a
// stranger; once a check of the old link finds it gone (here the partner's computer dropped it
// without a word, and answers the check with a reset), the new call is let in.
void TestConnection::partnerComesBack() {
    QFETCH(bool, oldForgotten);

    const auto window = TestWindow();
    RawPeer old;
    QVERIFY(old.connectTo(*window));
    Say(*window, QStringLiteral("hi"));
    QCOMPARE(old.receive(2), QByteArray("hi"));
    if (oldForgotten)
        QVERIFY(old.vanish());

    if (!oldForgotten) {
        RawPeer restarted;
        QVERIFY(restarted.connectFrom(QHostAddress(Loopback), window->link()->listeningPort()));
        restarted.send("{2,2}");
        QVERIFY(restarted.closedByOtherSide());
        QCOMPARE(MoveList(*window), QStringList{"{new}"});
        PressCell(*window, 3, 3);
        QCOMPARE(old.receive(7), QByteArray("hi{3,3}"));
        QCOMPARE(restarted.receivedSoFar(), QByteArray());
        QCOMPARE(watcher_->boxes.size(), 0);
        return;
    }
    // The partner calls until it is let in, as a player presses Connect again: a call that
    // comes a moment after the old link was last heard from is still taken for a stranger's.
    std::unique_ptr<RawPeer> restarted;
    const auto letIn = [&] {
        restarted = std::make_unique<RawPeer>();
        if (!restarted->connectFrom(QHostAddress(Loopback), window->link()->listeningPort()))
            return false;
        restarted->send("{2,2}");
        const auto heard = [&] {
            return MoveList(*window).constLast() == QStringLiteral("{2,2}");
        };
        return QTest::qWaitFor(
                   [&] {
                       return heard() ||
                              restarted->socket.state() == QAbstractSocket::UnconnectedState;
                   },
                   10000) &&
               heard();
    };
    QVERIFY(QTest::qWaitFor(letIn, 30000));
    QCOMPARE(window->link()->acceptedCount(), 1);
    QCOMPARE(window->StatusText(), ConnectedTo + Loopback);
    PressCell(*window, 3, 3);
    QCOMPARE(restarted->receive(5), QByteArray("{3,3}"));
    // The old link's end was told in the chat, which the partner's coming back emptied: no box.
    QCOMPARE(watcher_->texts(), QStringList());
}

// Both players press Connect before either connection is made: each side accepts the other's
// and sends on it, and reads what comes on its own.
void TestConnection::bothConnectAtOnce() {
    const auto one = TestWindow();
    const auto two = TestWindow();
    PressConnect(*one, *watcher_, Loopback, two->link()->listeningPort());
    PressConnect(*two, *watcher_, Loopback, one->link()->listeningPort());
    for (TForm1* window : {one.get(), two.get()})
        QTRY_VERIFY(window->link()->calling() && window->link()->acceptedCount() == 1);

    PressCell(*one, 5, 5);
    QTRY_COMPARE(MoveList(*two).constLast(), QStringLiteral("{5,5}"));
    PressCell(*two, 6, 6);
    QTRY_COMPARE(MoveList(*one).constLast(), QStringLiteral("{6,6}"));
    Say(*one, QStringLiteral("same time"));
    QTRY_COMPARE(ChatLines(*two), ChatLines(*one));
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::reconnectAfterDisconnect() {
    LinkedWindows windows(*watcher_);
    QVERIFY(windows.linked());
    TForm1& connecting = *windows.connecting;
    PressConnect(connecting, *watcher_, Loopback, windows.accepting->link()->listeningPort());
    QVERIFY(windows.linked());
    QTRY_COMPARE(windows.accepting->link()->acceptedCount(), 1);

    Say(connecting, QStringLiteral("again"));
    QTRY_COMPARE(ChatLines(*windows.accepting), QStringList{ChatLines(connecting).constLast()});
    PressCell(*windows.accepting, 8, 8);
    QTRY_COMPARE(MoveList(connecting).constLast(), QStringLiteral("{8,8}"));
    QCOMPARE(watcher_->boxes.size(), 0);
}

// Once the peer has left, whoever comes next is let in: another copy for a second game, and
// then someone from another address.
void TestConnection::nextPeerAfterTheFirstLeft() {
    LinkedWindows windows(*watcher_);
    QVERIFY(windows.linked());
    TForm1& staying = *windows.accepting;
    windows.connecting.reset();
    QTRY_COMPARE(staying.StatusText(), Listening);

    const auto second = TestWindow();
    PressConnect(*second, *watcher_, Loopback, staying.link()->listeningPort());
    QTRY_COMPARE(staying.StatusText(), ConnectedTo + Loopback);
    QTRY_VERIFY(second->link()->calling());
    PressCell(*second, 1, 1);
    QTRY_COMPARE(MoveList(staying).constLast(), QStringLiteral("{1,1}"));
    PressCell(staying, 2, 2);
    QTRY_COMPARE(MoveList(*second).constLast(), QStringLiteral("{2,2}"));
    second->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    QTRY_COMPARE(staying.StatusText(), Listening);

    RawPeer next;
    QVERIFY(next.connectFrom(Elsewhere, staying.link()->listeningPort()));
    QTRY_COMPARE(staying.StatusText(), ConnectedTo + Elsewhere.toString());
    next.send("{new}{1,2}");
    QTRY_COMPARE(MoveList(staying).constLast(), QStringLiteral("{1,2}"));
    staying.SendToPeer(QStringLiteral("{2,1}"));
    QCOMPARE(next.receive(5), QByteArray("{2,1}"));
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::soundAtMostOnceInAWhile() {
    QFile sound(QStringLiteral("01.mp3"));
    QVERIFY(sound.open(QIODevice::WriteOnly));
    const auto window = TestWindow();
    constexpr int Visits = 10;
    for (int i = 0; i < Visits; ++i) {
        RawPeer peer;
        QVERIFY(peer.connectTo(*window));
        peer.socket.disconnectFromHost();
        QTRY_COMPARE(window->link()->acceptedCount(), 0);
    }
    // However slow this computer, ten visits on loopback do not take ten pauses.
    QVERIFY(!opened_.urls.isEmpty());
    QVERIFY2(opened_.urls.size() < Visits, "the sound started for every visit");
}

void TestConnection::acceptedPeerLeaves_data() {
    QTest::addColumn<bool>("connectedOut");
    QTest::newRow("connected out as well") << true;
    QTest::newRow("only listening") << false;
}

void TestConnection::acceptedPeerLeaves() {
    QFETCH(bool, connectedOut);

    const auto window = TestWindow();
    RawPeer outgoing;
    PeerListener listener(outgoing);
    if (connectedOut)
        QVERIFY(connectOut(*window, listener.serverPort()));
    RawPeer accepted;
    QVERIFY(accepted.connectTo(*window));
    // The partner calling back beside the player's call leaves the status naming that call.
    QCOMPARE(window->StatusText(), ConnectedTo + (connectedOut ? LoopbackName() : Loopback));

    accepted.socket.disconnectFromHost();
    QTRY_COMPARE(window->link()->acceptedCount(), 0);
    QTRY_COMPARE(window->StatusText(), connectedOut ? ConnectedTo + LoopbackName() : Listening);

    window->SendToPeer(QStringLiteral("{2,3}"));
    window->SendToPeer(QStringLiteral("still here?"));
    QCOMPARE(watcher_->boxes.size(), 0);
    if (connectedOut) {
        const QByteArray expected = "{2,3}still here?";
        QCOMPARE(outgoing.receive(expected.size()), expected);
    }
}

void TestConnection::acceptedPeerResetsWhileSent_data() {
    QTest::addColumn<bool>("sendBeforeEnd");
    QTest::newRow("nothing sent after the reset") << false;
    QTest::newRow("a send after the reset, before its end is handled") << true;
}

// A peer that reads nothing and vanishes while much is still queued for it: the end is told
// once, and the connection is gone, however the kernel orders what it reports. A send that meets
// the end tells it in a box, as the handler it ran in failed; else the chat says it.
void TestConnection::acceptedPeerResetsWhileSent() {
    QFETCH(bool, sendBeforeEnd);

    const auto window = TestWindow();
    const QString chunk = Repeated('x', 256 * 1024);
    for (int round = 0; round < 10; ++round) {
        watcher_->boxes.clear();
        RawPeer peer;
        QVERIFY(peer.connectTo(*window));
        QTRY_COMPARE(window->StatusText(), ConnectedTo + Loopback);
        // More than the kernel's buffers hold, so that Qt keeps some back.
        for (int i = 0; i < 32; ++i)
            window->SendToPeer(chunk);
        Connection* const connection = window->link()->acceptedConnection(0);
        auto* const socket = connection->findChild<QTcpSocket*>();
        QVERIFY(socket);
        QVERIFY(socket->bytesToWrite() > 0);
        bool sentAfter = false;
        RunAhead send([&] {
            sentAfter = true;
            Guarded([&] { window->SendToPeer(QStringLiteral("too late")); });
        });
        if (sendBeforeEnd)
            connect(socket, &QAbstractSocket::errorOccurred, &send, [&send] { send.post(); });
        ResetAndClose(peer.socket);

        QTRY_COMPARE(window->link()->acceptedCount(), 0);
        QTRY_COMPARE(window->StatusText(), Listening);
        QTest::qWait(20); // a second box would show by now
        QCOMPARE(sentAfter, sendBeforeEnd);
        const QString reset = QStringLiteral("Asynchronous socket error 104");
        QCOMPARE(watcher_->texts(), sendBeforeEnd ? QStringList{NotConnected} : QStringList());
        QCOMPARE(ChatLines(*window).count(reset), sendBeforeEnd ? 0 : 1);
    }
}

void TestConnection::connectFails_data() {
    QTest::addColumn<QString>("host");
    // The value ListenToggle must have once the attempt has failed.
    QTest::addColumn<bool>("listenToggle");

    // A name not found ends the attempt through the disconnect handling; a refusal does not.
    QTest::newRow("name not found") << "no-such-host.invalid" << true;
    QTest::newRow("spaces around the name") << "  no-such-host.invalid " << true;
    QTest::newRow("nobody listening") << Loopback << false;
}

void TestConnection::connectFails() {
    QFETCH(QString, host);
    QFETCH(bool, listenToggle);

    const auto window = TestWindow();
    PressConnect(*window, *watcher_, host, ClosedPort());
    QCOMPARE(window->PeerHost, host);
    QTRY_COMPARE_WITH_TIMEOUT(ChatLines(*window), QStringList{ErrorLine + host}, 30000);
    QCOMPARE(window->StatusText(), Listening);
    QCOMPARE(window->ListenToggle, listenToggle);
    QVERIFY(window->link()->listening());
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::connectDialog() {
    const auto window = TestWindow();
    // What each dialog showed is stored and compared after the clicks, since a failed QCOMPARE
    // inside the callback would leave only the callback.
    struct Seen {
        QString title, prompt, field, selected;
    };
    QList<Seen> seen;
    // Reads the field before typing, which would overwrite the text and selection the dialog
    // opened with.
    const auto look = [&seen](QDialog* d, const QString& type, bool confirm) {
        const auto* field = d->findChild<QLineEdit*>();
        seen.append({d->windowTitle(), d->findChild<QLabel*>()->text(), field->text(),
                     field->selectedText()});
        if (confirm)
            ModalWatcher::TypeAndConfirm(d, type);
        else
            d->reject();
    };
    // This local hides QObject::connect for the rest of the function.
    auto* connect = window->findChild<QPushButton*>(QStringLiteral("Button3"));

    // Typed past the limit: the field keeps 255 characters.
    watcher_->onNextDialog([&](QDialog* d) { look(d, Repeated('a', 300), true); });
    connect->click();
    const QString longest = Repeated('a', 255);
    QCOMPARE(window->PeerHost, longest);
    // A single label of 255 letters is far over the 63 that DNS allows, so the lookup is bound to
    // fail and add the error line.
    QTRY_COMPARE_WITH_TIMEOUT(ChatLines(*window), QStringList{ErrorLine + longest}, 30000);

    // Confirmed empty: nothing is started, so the toggle keeps the value the failure left.
    watcher_->onNextDialog([&](QDialog* d) { look(d, QString(), true); });
    connect->click();
    // An empty answer still replaces the host kept from the last attempt.
    QCOMPARE(window->PeerHost, QString());
    QVERIFY(window->ListenToggle);

    watcher_->onNextDialog([&](QDialog* d) { look(d, QString(), false); });
    connect->click();

    QCOMPARE(seen.size(), 3);
    for (const Seen& s : seen) {
        QCOMPARE(s.title, QStringLiteral("Computer to connect to"));
        QCOMPARE(s.prompt, QStringLiteral("Address Name:"));
    }
    QCOMPARE(seen[0].field, QString());
    // The dialog opens with the last host, fully selected, so that typing replaces it. The third
    // one opens empty because the second was confirmed empty.
    QCOMPARE(seen[1].field, longest);
    QCOMPARE(seen[1].selected, longest);
    QCOMPARE(seen[2].field, QString());
    QTest::qWait(200); // an attempt with the empty text would add an error line by now
    QCOMPARE(ChatLines(*window), QStringList{ErrorLine + longest});
    QCOMPARE(window->StatusText(), Listening);
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::cancelWhileConnected() {
    LinkedWindows windows(*watcher_);
    QVERIFY(windows.linked());
    TForm1& connecting = *windows.connecting;

    QString statusWhileOpen;
    bool activeWhileOpen = true;
    watcher_->onNextDialog([&](QDialog* d) {
        statusWhileOpen = connecting.StatusText();
        activeWhileOpen = connecting.link()->calling();
        d->reject();
    });
    connecting.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    QVERIFY(!activeWhileOpen);
    QCOMPARE(statusWhileOpen, Listening);
    QCOMPARE(connecting.StatusText(), Listening);
    QVERIFY(connecting.ListenToggle);
    QCOMPARE(connecting.PeerHost, Loopback);

    QTRY_COMPARE(windows.accepting->link()->acceptedCount(), 0);
    QTRY_COMPARE(windows.accepting->StatusText(), Listening);
    QCOMPARE(watcher_->boxes.size(), 0);
}

// Linked both ways, the player's own call is closed by Connect and the dialog cancelled: the
// partner's call still stands, and the status bar says so until that one ends too.
void TestConnection::statusNamesTheLinkLeft() {
    const auto window = TestWindow();
    RawPeer partner;
    PeerListener listener(partner);
    QVERIFY(connectOut(*window, listener.serverPort()));
    RawPeer calledBack;
    QVERIFY(calledBack.connectTo(*window));
    QCOMPARE(window->StatusText(), ConnectedTo + LoopbackName());

    watcher_->onNextDialog([](QDialog* d) { d->reject(); });
    window->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    QVERIFY(!window->link()->calling());
    QCOMPARE(window->StatusText(), ConnectedTo + Loopback);
    Say(*window, QStringLiteral("still here"));
    QCOMPARE(calledBack.receive(10), QByteArray("still here"));

    calledBack.socket.disconnectFromHost();
    QTRY_COMPARE(window->StatusText(), Listening);
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::outgoingPeerEnds_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("chat");
    QTest::newRow("closed") << false << QStringList();
    // A reset adds an error line with the host as it was typed, not the name found for it; an
    // orderly close adds nothing.
    QTest::newRow("reset") << true << QStringList{ErrorLine + Loopback};
}

void TestConnection::outgoingPeerEnds() {
    QFETCH(bool, reset);
    QFETCH(QStringList, chat);

    const auto window = TestWindow();
    RawPeer peer;
    PeerListener listener(peer);
    QVERIFY(connectOut(*window, listener.serverPort()));
    QVERIFY(!window->ListenToggle);

    if (reset)
        ResetAndClose(peer.socket);
    else
        peer.socket.disconnectFromHost();
    QTRY_COMPARE(window->StatusText(), Listening);
    QCOMPARE(ChatLines(*window), chat);
    QVERIFY(window->ListenToggle);
    QVERIFY(!window->link()->calling());
    QCOMPARE(watcher_->boxes.size(), 0);
}

void TestConnection::takenPort() {
    const auto first = TestWindow();
    const quint16 taken = first->link()->listeningPort();
    TForm1 second(taken, 0);
    QCOMPARE(watcher_->boxes.size(), 1);
    const ModalWatcher::Box box = watcher_->boxes.constFirst();
    // No full stop: the text ends in "'", which sorts before '.'.
    QCOMPARE(box.text,
             QStringLiteral("Windows socket error: Address already in use (98), on API 'bind'"));
    QCOMPARE(box.title, QStringLiteral("Tavlinor"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(second.StatusText(), QString());
    QVERIFY(!second.link()->listening());

    QVERIFY(connectOut(second, taken));
    QTRY_COMPARE(first->StatusText(), ConnectedTo + Loopback);
    QCOMPARE(watcher_->boxes.size(), 1);
}

void TestConnection::localIP() {
    const auto window = TestWindow();
    window->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    // Looked up without holding the window: the box comes once the resolver has answered.
    QCOMPARE(watcher_->boxes.size(), 0);
    QTRY_COMPARE(watcher_->boxes.size(), 1);
    const ModalWatcher::Box box = watcher_->boxes.constFirst();
    QCOMPARE(box.title, QStringLiteral("Tavlinor"));

    // Whatever this machine's own name resolves to, if anything: the choice itself is tested
    // with lookups handed in (tst_localaddress).
    const QHostInfo own = QHostInfo::fromName(QHostInfo::localHostName());
    const QHostAddress expected = LocalIPAddress(own, QNetworkInterface::allAddresses());
    if (expected.isNull()) {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, QStringLiteral("Socket Error # 113\n%1.").arg(own.errorString()));
    } else {
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.text, expected.toString());
    }
}

// Supplies main with the application object that the windows need. The moc output is included
// after it because the Q_OBJECT classes are declared in this source file and not in a header.
QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
