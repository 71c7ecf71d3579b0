// SPDX-License-Identifier: MIT
// Who the partner is, through the real program on computers of their own (network namespaces):
// a stranger that holds an idle copy, a second call from the partner's address, the player
// calling someone else, and a partner that vanishes without a word. The game runs between the two
// who chose each other, and nothing of it reaches anyone else.
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "e2e/expectedgame.h"
#include "e2e/programwithpeer.h"
#include "e2e/skiporfail.h"
#include "e2e/waiting.h"
#include "support/command.h"
#include "support/rawconnection.h"

namespace {

const QString ConnectTitle = QStringLiteral("^Computer to connect to$");

// Well past the moment after the player's own call stands in which the partner calling back
// counts as both having called at once.
constexpr qint64 PastCallingAtOnceMs = 3000;

// Long beside the minute in which the program must notice a vanished partner, so that a busy
// machine cannot fail the test; the program's own bound is what makes it end far sooner.
constexpr int VanishedPatienceMs = 180000;

} // namespace

class TestE2ePartner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void silentStrangerThenPlayerConnects();
    void secondCallFromThePartner_data();
    void secondCallFromThePartner();
    void playerCallsAnotherWhileLinkedBothWays();
    void lateCallFromThePartnersAddress();
    void bothCopiesCallAtOnce();
    void vanishedPartner_data();
    void vanishedPartner();

private:
    // Presses "Connect" and names `address`; empty once the dialog has taken it.
    QString connectTo(const QString& address) const;
    // Waits until the status bar no longer shows `before`.
    QString statusLeaves(const QImage& before) const;
    // `peer` starts a new game with 8/8 and gets the program's 9/9; empty once both went through.
    QString playsAFreshGame(RawConnection& peer) const;
    // Runs nft in `network`; empty on success.
    static QString Nft(const NetworkNamespace& network, const QString& commands);
    // Waits until `copy`'s status bar no longer shows what it showed while only listening.
    static QString Linked(const ProgramCopy& copy, const QImage& listening);
    // `from` plays (x, y) on `game`; empty once `to` shows the board as `game` has it.
    QString playsTo(const ProgramCopy& from, const ProgramCopy& to, ExpectedGame& game, int x,
                    int y) const;

    ProgramWithPeer computers_;
    ProgramCopy* program_ = nullptr;
    std::unique_ptr<RawConnection> peer_;
};

void TestE2ePartner::initTestCase() {
    const OwnComputers started = computers_.start(1024, 4096);
    if (!started.skip.isEmpty())
        return SkipOrFailForWantOf(started.skip);
    QVERIFY2(started.failure.isEmpty(), qPrintable(started.failure));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty(),
             "nft is not installed (nftables)");
    const QString stranger = computers_.addStranger();
    QVERIFY2(stranger.isEmpty(), qPrintable(stranger));
    program_ = computers_.program.get();
}

void TestE2ePartner::cleanupTestCase() {
    peer_.reset();
    computers_.stop();
}

void TestE2ePartner::cleanup() {
    const QString ended = computers_.endTest(peer_);
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

QString TestE2ePartner::connectTo(const QString& address) const {
    if (const QString clicked = program_->click(QStringLiteral("Button3")); !clicked.isEmpty())
        return clicked;
    return program_->answerDialog(ConnectTitle, address);
}

QString TestE2ePartner::statusLeaves(const QImage& before) const {
    return WaitUntilFine([&] {
        return program_->statusBar() != before ? QString()
                                               : QStringLiteral("the status bar did not change");
    });
}

QString TestE2ePartner::playsAFreshGame(RawConnection& peer) const {
    if (!peer.send("{new}{8,8}"))
        return QStringLiteral("the peer could not send its game");
    ExpectedGame game;
    game.place(8, 8);
    if (const QString shown = computers_.boardShows(game); !shown.isEmpty())
        return shown;
    game.place(9, 9);
    if (const QString clicked = program_->clickCell(9, 9); !clicked.isEmpty())
        return clicked;
    const QByteArray answer = peer.receive(5);
    return answer == "{9,9}"
               ? QString()
               : QStringLiteral("the peer got %1, not {9,9}").arg(QString::fromLatin1(answer));
}

QString TestE2ePartner::Nft(const NetworkNamespace& network, const QString& commands) {
    return RunCommand(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"),
                                             network.name(), QStringLiteral("nft"), commands})
        .failure;
}

// A stranger calls an idle copy and says nothing, so that it is linked to the stranger. The
// player's own call to the partner links them all the same, and the stranger is shut out.
void TestE2ePartner::silentStrangerThenPlayerConnects() {
    QString problem;
    std::unique_ptr<RawConnection> stranger = RawConnection::ConnectFrom(
        *computers_.strangerNet, ProgramWithPeer::ProgramAddressForStranger(),
        ProgramWithPeer::Port, problem);
    QVERIFY2(stranger, qPrintable(problem));
    const QString held = statusLeaves(computers_.listening);
    QVERIFY2(held.isEmpty(), "the silent stranger did not link the program");
    const QImage heldStatus = program_->statusBar();

    std::unique_ptr<RawListener> partner = RawListener::ListenIn(
        *computers_.peerNet, ProgramWithPeer::PeerAddress(), ProgramWithPeer::Port, problem);
    QVERIFY2(partner, qPrintable(problem));
    const QString asked = connectTo(ProgramWithPeer::PeerAddress());
    QVERIFY2(asked.isEmpty(), qPrintable(asked));
    peer_ = partner->accept();
    QVERIFY2(peer_, "the program did not call the partner");
    const QString named = statusLeaves(heldStatus);
    QVERIFY2(named.isEmpty(), "the status bar still names the stranger");
    QVERIFY2(stranger->closedByPeer(15000), "the stranger was not shut out");

    ExpectedGame game;
    QVERIFY(game.place(4, 4));
    QVERIFY(program_->clickCell(4, 4).isEmpty());
    QCOMPARE(peer_->receive(5), QByteArray("{4,4}"));
    QVERIFY(peer_->send("{5,5}"));
    game.place(5, 5);
    const QString shown = computers_.boardShows(game);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QCOMPARE(stranger->receiveFor(300), QByteArray());
    QVERIFY(program_->boxes().isEmpty());
}

void TestE2ePartner::secondCallFromThePartner_data() {
    QTest::addColumn<bool>("resets"); // the second call vanishes at once, or stays until shut out
    QTest::newRow("stays until shut out") << false;
    QTest::newRow("resets at once") << true;
}

// While the partner is linked, a second call from its address is a stranger: it gets nothing of
// ours, nothing of it shows, the game goes on both ways, and its leaving ends nothing.
void TestE2ePartner::secondCallFromThePartner() {
    QFETCH(bool, resets);

    QString problem;
    peer_ = computers_.connectPeer(problem);
    QVERIFY2(peer_, qPrintable(problem));
    ExpectedGame game;
    QVERIFY(peer_->send("{new}Guest: hello{5,5}"));
    game.place(5, 5);
    QVERIFY2(computers_.boardShows(game).isEmpty(), "the partner's move did not show");
    const QImage chat = program_->shot(QStringLiteral("memo1"));
    const QImage status = program_->statusBar();

    std::unique_ptr<RawConnection> second = RawConnection::ConnectFrom(
        *computers_.peerNet, ProgramWithPeer::ProgramAddress(), ProgramWithPeer::Port, problem);
    QVERIFY2(second, qPrintable(problem));
    QVERIFY(second->send("{9,9}Mallory: me again{10,10}"));
    if (resets)
        second->reset();
    else
        QVERIFY2(second->closedByPeer(15000), "the second call was not shut out");

    QVERIFY(game.place(6, 6));
    QVERIFY(program_->clickCell(6, 6).isEmpty());
    QCOMPARE(peer_->receive(5), QByteArray("{6,6}"));
    QVERIFY(peer_->send("{7,7}"));
    game.place(7, 7);
    const QString shown = computers_.boardShows(game);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QCOMPARE(program_->shot(QStringLiteral("memo1")), chat);
    QCOMPARE(program_->statusBar(), status);
    if (!resets)
        QCOMPARE(second->receiveFor(300), QByteArray());
    QVERIFY(program_->boxes().isEmpty());
}

// Linked both ways to B (each called the other), the player calls C: the moves go to C, and B's
// calls are let go.
void TestE2ePartner::playerCallsAnotherWhileLinkedBothWays() {
    QString problem;
    peer_ = computers_.connectPeer(problem);
    QVERIFY2(peer_, qPrintable(problem));
    std::unique_ptr<RawListener> atB = RawListener::ListenIn(
        *computers_.peerNet, ProgramWithPeer::PeerAddress(), ProgramWithPeer::Port, problem);
    QVERIFY2(atB, qPrintable(problem));
    QVERIFY(connectTo(ProgramWithPeer::PeerAddress()).isEmpty());
    const std::unique_ptr<RawConnection> toB = atB->accept();
    QVERIFY2(toB, "the program did not call B");
    ExpectedGame game;
    QVERIFY(game.place(3, 3));
    QVERIFY(program_->clickCell(3, 3).isEmpty());
    // Over one of the two, whichever the program takes for the link.
    QByteArray atBoth;
    const QString overOne = WaitUntilFine([&] {
        atBoth += peer_->receiveFor(50) + toB->receiveFor(50);
        return atBoth == "{3,3}" ? QString() : QStringLiteral("B did not get the move once");
    });
    QVERIFY2(overOne.isEmpty(), qPrintable(overOne));

    std::unique_ptr<RawListener> atC =
        RawListener::ListenIn(*computers_.strangerNet, ProgramWithPeer::StrangerAddress(),
                              ProgramWithPeer::Port, problem);
    QVERIFY2(atC, qPrintable(problem));
    QVERIFY(connectTo(ProgramWithPeer::StrangerAddress()).isEmpty());
    const std::unique_ptr<RawConnection> toC = atC->accept();
    QVERIFY2(toC, "the program did not call C");
    QVERIFY2(toB->closedByPeer(15000), "the program's own call to B stayed");
    QVERIFY2(peer_->closedByPeer(15000), "B's call stayed beside the player's choice");

    const QString played = playsAFreshGame(*toC);
    QVERIFY2(played.isEmpty(), qPrintable(played));
    QVERIFY(program_->boxes().isEmpty());
}

QString TestE2ePartner::Linked(const ProgramCopy& copy, const QImage& listening) {
    return WaitUntilFine(
        [&] { return copy.statusBar() != listening ? QString() : QStringLiteral("not linked"); });
}

QString TestE2ePartner::playsTo(const ProgramCopy& from, const ProgramCopy& to, ExpectedGame& game,
                                int x, int y) const {
    if (!game.place(x, y))
        return QStringLiteral("the expected game refuses %1/%2").arg(x).arg(y);
    if (const QString clicked = from.clickCell(x, y); !clicked.isEmpty())
        return clicked;
    return WaitUntilFine([&] { return game.differenceFrom(to.board(), to.coveringBoard()); });
}

// Linked by the player's Connect to a copy on B, a call from B's address seconds later (another
// program there, or a host behind the same shared address) is a stranger: its move and chat line
// show nowhere, the chat is not emptied, and nothing reaches it, also once B's copy has ended.
void TestE2ePartner::lateCallFromThePartnersAddress() {
    VirtualDisplay screenB;
    QVERIFY2(screenB.start().isEmpty(), "no display for B");
    ProgramCopy copyB(screenB, *computers_.peerNet, computers_.layout);
    QVERIFY2(copyB.start().isEmpty(), "the copy on B did not start");
    const QImage bListening = copyB.statusBar();
    QVERIFY(connectTo(ProgramWithPeer::PeerAddress()).isEmpty());
    QVERIFY2(Linked(*program_, computers_.listening).isEmpty(), "the program is not linked to B");
    QElapsedTimer sinceLinked;
    sinceLinked.start();
    QVERIFY2(Linked(copyB, bListening).isEmpty(), "B is not linked");
    QVERIFY(program_->click(QStringLiteral("Button1")).isEmpty());
    ExpectedGame game;
    QVERIFY(playsTo(*program_, copyB, game, 5, 5).isEmpty());
    QVERIFY(playsTo(copyB, *program_, game, 6, 6).isEmpty());
    const QImage chatBefore = program_->shot(QStringLiteral("memo1"));
    QVERIFY(copyB.typeInto(QStringLiteral("Edit1"), QStringLiteral("from B")).isEmpty());
    QVERIFY(screenB.key(QStringLiteral("Return")).isEmpty());
    QVERIFY2(WaitUntilFine([&] {
                 return program_->shot(QStringLiteral("memo1")) != chatBefore
                            ? QString()
                            : QStringLiteral("B's chat line did not show");
             }).isEmpty(),
             "B's chat line did not show");
    QVERIFY(WaitUntilFine([&] {
                return sinceLinked.hasExpired(PastCallingAtOnceMs)
                           ? QString()
                           : QStringLiteral("the player's call is too young");
            }).isEmpty());
    const QImage chat = program_->shot(QStringLiteral("memo1"));
    const QImage status = program_->statusBar();

    QString problem;
    std::unique_ptr<RawConnection> late = RawConnection::ConnectFrom(
        *computers_.peerNet, ProgramWithPeer::ProgramAddress(), ProgramWithPeer::Port, problem);
    QVERIFY2(late, qPrintable(problem));
    QVERIFY(late->send("{20,20}Mallory: I am B"));
    QVERIFY2(late->closedByPeer(15000), "the late call was not shut out");
    QVERIFY2(computers_.boardShows(game).isEmpty(), "the late call's move changed the board");
    QCOMPARE(program_->shot(QStringLiteral("memo1")), chat);
    QCOMPARE(program_->statusBar(), status);
    // The game goes on with B.
    QVERIFY(playsTo(*program_, copyB, game, 7, 7).isEmpty());

    copyB.stop();
    QVERIFY2(WaitUntilFine([&] {
                 return program_->statusBar() == computers_.listening
                            ? QString()
                            : QStringLiteral("B's leaving was not noticed");
             }).isEmpty(),
             "B's leaving was not noticed");
    QVERIFY(program_->click(QStringLiteral("Button1")).isEmpty());
    QVERIFY(program_->clickCell(9, 9).isEmpty());
    QVERIFY(program_->typeInto(QStringLiteral("Edit1"), QStringLiteral("anyone?")).isEmpty());
    QVERIFY(program_->display().key(QStringLiteral("Return")).isEmpty());
    QCOMPARE(late->receiveFor(300), QByteArray());
    QVERIFY(program_->boxes().isEmpty());
}

// Both players press Connect and name the other at the same moment: the two calls cross, and
// the copies still play, each way.
void TestE2ePartner::bothCopiesCallAtOnce() {
    VirtualDisplay screenB;
    QVERIFY2(screenB.start().isEmpty(), "no display for B");
    ProgramCopy copyB(screenB, *computers_.peerNet, computers_.layout);
    QVERIFY2(copyB.start().isEmpty(), "the copy on B did not start");
    const QImage bListening = copyB.statusBar();
    QVERIFY(program_->click(QStringLiteral("Button3")).isEmpty());
    QVERIFY(copyB.click(QStringLiteral("Button3")).isEmpty());
    QVERIFY(program_->fillDialog(ConnectTitle, ProgramWithPeer::PeerAddress()).isEmpty());
    QVERIFY(copyB.fillDialog(ConnectTitle, ProgramWithPeer::ProgramAddress()).isEmpty());
    QVERIFY(program_->confirmDialog(ConnectTitle).isEmpty());
    QVERIFY(copyB.confirmDialog(ConnectTitle).isEmpty());
    QVERIFY2(Linked(*program_, computers_.listening).isEmpty(), "the program is not linked to B");
    QVERIFY2(Linked(copyB, bListening).isEmpty(), "B is not linked");

    QVERIFY(program_->click(QStringLiteral("Button1")).isEmpty());
    ExpectedGame game;
    QVERIFY(playsTo(*program_, copyB, game, 5, 5).isEmpty());
    QVERIFY(playsTo(copyB, *program_, game, 6, 6).isEmpty());
    QVERIFY(playsTo(*program_, copyB, game, 7, 7).isEmpty());
    QVERIFY(program_->boxes().isEmpty());
    QVERIFY(copyB.boxes().isEmpty());
    copyB.stop();
}

void TestE2ePartner::vanishedPartner_data() {
    QTest::addColumn<bool>("programCalled"); // the program called B, or B the program
    QTest::addColumn<bool>("moveSent");      // a move goes into the silence, or the link is idle
    QTest::newRow("B called, the link idle") << false << false;
    QTest::newRow("the program called B, a move sent into the silence") << true << true;
}

// Linked to a copy on B, whose traffic then stops without a word, as when its cable is pulled:
// the program ends the link on its own, and a third computer calls in and plays.
void TestE2ePartner::vanishedPartner() {
    QFETCH(bool, programCalled);
    QFETCH(bool, moveSent);

    const auto reconnected = qScopeGuard(
        [&] { Nft(*computers_.peerNet, QStringLiteral("delete table inet tavlinor")); });
    VirtualDisplay screenB;
    QVERIFY2(screenB.start().isEmpty(), "no display for B");
    ProgramCopy copyB(screenB, *computers_.peerNet, computers_.layout);
    QVERIFY2(copyB.start().isEmpty(), "the copy on B did not start");
    const QImage bListening = copyB.statusBar();
    if (programCalled) {
        QVERIFY(connectTo(ProgramWithPeer::PeerAddress()).isEmpty());
    } else {
        QVERIFY(copyB.click(QStringLiteral("Button3")).isEmpty());
        QVERIFY(copyB.answerDialog(ConnectTitle, ProgramWithPeer::ProgramAddress()).isEmpty());
    }
    QVERIFY2(statusLeaves(computers_.listening).isEmpty(), "the program is not linked to B");
    QVERIFY(WaitUntilFine([&] {
                return copyB.statusBar() != bListening ? QString() : QStringLiteral("B unlinked");
            }).isEmpty());
    // A new game opens both boards, whatever the tests before left.
    QVERIFY(program_->click(QStringLiteral("Button1")).isEmpty());
    ExpectedGame game;
    QVERIFY(game.place(5, 5));
    QVERIFY(program_->clickCell(5, 5).isEmpty());
    const QString atB =
        WaitUntilFine([&] { return game.differenceFrom(copyB.board(), copyB.coveringBoard()); });
    QVERIFY2(atB.isEmpty(), qPrintable(QStringLiteral("on B: ") + atB));

    const QString dropped = Nft(
        *computers_.peerNet, QStringLiteral("add table inet tavlinor; "
                                            "add chain inet tavlinor in { type filter hook input "
                                            "priority 0; policy drop; }; "
                                            "add chain inet tavlinor out { type filter hook "
                                            "output priority 0; policy drop; }"));
    QVERIFY2(dropped.isEmpty(), qPrintable(dropped));
    // "Повтор хода" sends the last move again, into the silence.
    if (moveSent)
        QVERIFY(program_->click(QStringLiteral("Button16")).isEmpty());
    // The usual handling of a link that failed, accepted or the program's own call: a line in
    // the chat, no box; then it listens for anyone again.
    const QString listening = WaitUntilFine(
        [&] {
            return program_->statusBar() == computers_.listening
                       ? QString()
                       : QStringLiteral("the link to the vanished partner still stands");
        },
        VanishedPatienceMs);
    QVERIFY2(listening.isEmpty(), qPrintable(listening));
    QVERIFY(program_->boxes().isEmpty());

    QString problem;
    std::unique_ptr<RawConnection> third = RawConnection::ConnectFrom(
        *computers_.strangerNet, ProgramWithPeer::ProgramAddressForStranger(),
        ProgramWithPeer::Port, problem);
    QVERIFY2(third, qPrintable(problem));
    QVERIFY2(statusLeaves(computers_.listening).isEmpty(), "the third computer was not let in");
    const QString played = playsAFreshGame(*third);
    QVERIFY2(played.isEmpty(), qPrintable(played));
}

QTEST_GUILESS_MAIN(TestE2ePartner)
#include "tst_e2e_partner.moc"
