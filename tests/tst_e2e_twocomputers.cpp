// SPDX-License-Identifier: MIT
// Two copies of the real program, each on a "computer" of its own (a network namespace and an X
// display), played with pointer and keys as two people would, and checked by what they see on
// their screens and what they keep in their files. The computers share an IPv4 network, or with
// TAVLINOR_E2E_NETWORK=ipv6 nothing but IPv6, where Alice knows Bob by name.
#include <QFile>
#include <QImage>
#include <QTest>

#include <memory>
#include <tuple>

#include "e2e/expectedgame.h"
#include "e2e/owncomputers.h"
#include "e2e/programcopy.h"
#include "e2e/skiporfail.h"
#include "e2e/textbands.h"
#include "e2e/twoscreens.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "support/command.h"
#include "support/networknamespace.h"

namespace {

// The cable between the two computers, and what Alice types to reach Bob.
struct SharedNetwork {
    QString alice;
    QString bob;
    QString bobAsTyped;
    // Alice's hosts file; empty for none of her own.
    QByteArray aliceHosts;
};

SharedNetwork NetworkOfThisRun() {
    if (qEnvironmentVariable("TAVLINOR_E2E_NETWORK") != QLatin1String("ipv6"))
        return {QStringLiteral("10.199.0.1"),
                QStringLiteral("10.199.0.2"),
                QStringLiteral("10.199.0.2"),
                {}};
    // Bob's name resolves first to an address on the cable that no computer has, as a name
    // with a stale or unreachable address does.
    return {QStringLiteral("fd00:199::1"), QStringLiteral("fd00:199::2"), QStringLiteral("bob.lan"),
            "127.0.0.1 localhost\n::1 localhost\nfd00:199::3 bob.lan\nfd00:199::2 bob.lan\n"};
}

const SharedNetwork Network = NetworkOfThisRun();
const QString ConnectTitle = QStringLiteral("^Computer to connect to$");
const QString SaveTitle = QStringLiteral("^Save As$");

const QString AliceName = QStringLiteral("Алиса");
const QString BobName = QStringLiteral("Bob");
const QString AliceGreets = QStringLiteral("Привет! Как дела?");
const QString AliceAsks = QStringLiteral("Hello, Bob");
const QString BobAnswers = QStringLiteral("Отлично, ёлки-палки! Thanks");

QString AllTyped() {
    return AliceName + BobName + AliceGreets + AliceAsks + BobAnswers;
}

// The picture with the part that something else covers on screen painted out.
QImage WithoutArea(QImage picture, const QRect& area) {
    picture = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    return picture;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Not one flat colour: something is written there.
bool HasWriting(const QImage& area) {
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (area.pixel(x, y) != area.pixel(0, 0))
                return true;
    return false;
}

} // namespace

class TestE2eTwoComputers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void bothListenAtStart();
    void connectThroughTheDialog();
    void playToFiveInARow();
    void losingSidePressShowsTheWinnerAgain();
    void boardPictureSavedAsOnScreen();
    void newGameFromEitherSideClearsBoth();
    void moveListKeepsItsZoom_data();
    void moveListKeepsItsZoom();
    void chatInRussianAndEnglish();
    void statusFollowsThePeerLeaving();

private:
    // Waits until both screens show `game`.
    QString bothBoardsShow(const ExpectedGame& game) const;
    QString boardShows(const ProgramCopy& copy, const ExpectedGame& game) const;
    // The player at `mover` presses cell (x, y); both boards must then show the move. These
    // helpers return what went wrong, empty when nothing did.
    QString move(const ProgramCopy& mover, int x, int y);
    // Closes the one message open on `copy`: a plain message, such as the winner's.
    QString closeMessage(const ProgramCopy& copy) const;
    // Plays moves in turn, each shown on both boards before the next.
    QString play(const QList<std::tuple<const ProgramCopy*, int, int>>& moves);

    WindowLayout layout_;
    std::unique_ptr<NetworkNamespace> aliceNet_;
    std::unique_ptr<NetworkNamespace> bobNet_;
    TwoScreens screens_;
    std::unique_ptr<ProgramCopy> alice_;
    std::unique_ptr<ProgramCopy> bob_;
    QImage aliceListening_;
    QImage bobListening_;
    ExpectedGame game_;
};

void TestE2eTwoComputers::initTestCase() {
    const OwnComputers computers =
        MakeOwnComputers(layout_, aliceNet_, QStringLiteral("alice"), Network.alice, bobNet_,
                         QStringLiteral("bob"), Network.bob);
    if (!computers.skip.isEmpty())
        return SkipOrFailForWantOf(computers.skip);
    QVERIFY2(computers.failure.isEmpty(), qPrintable(computers.failure));
    if (!Network.aliceHosts.isEmpty()) {
        const QString hosts = aliceNet_->setHosts(Network.aliceHosts);
        QVERIFY2(hosts.isEmpty(), qPrintable(hosts));
        // The address nobody has must come first, or the test would not try it.
        const CommandResult found =
            RunCommand(QStringLiteral("ip"),
                       {QStringLiteral("netns"), QStringLiteral("exec"), aliceNet_->name(),
                        QStringLiteral("getent"), QStringLiteral("ahosts"), Network.bobAsTyped});
        QVERIFY2(found.ok(), qPrintable(found.failure));
        QCOMPARE(found.output.split('\n').value(0).split(' ').value(0), QByteArray("fd00:199::3"));
    }

    if (const QString problem = screens_.start(); !problem.isEmpty())
        return SkipOrFailForWantOf(problem);
    for (VirtualDisplay* screen : {screens_.alice.get(), screens_.bob.get()}) {
        const QString keys = screen->addKeysFor(AllTyped());
        QVERIFY2(keys.isEmpty(), qPrintable(keys));
    }
    alice_ = std::make_unique<ProgramCopy>(*screens_.alice, *aliceNet_, layout_);
    bob_ = std::make_unique<ProgramCopy>(*screens_.bob, *bobNet_, layout_);
    for (ProgramCopy* copy : {alice_.get(), bob_.get()}) {
        const QString problem = copy->start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestE2eTwoComputers::cleanupTestCase() {
    // The programs go before their displays and their networks.
    alice_.reset();
    bob_.reset();
    screens_.reset();
    aliceNet_.reset();
    bobNet_.reset();
}

void TestE2eTwoComputers::cleanup() {
    // What the players saw when it went wrong, kept beside the test's output.
    screens_.saveIfFailed();
}

QString TestE2eTwoComputers::bothBoardsShow(const ExpectedGame& game) const {
    return WaitUntilFine([&] {
        const QString onAlice = boardShows(*alice_, game);
        return onAlice.isEmpty() ? boardShows(*bob_, game) : onAlice;
    });
}

QString TestE2eTwoComputers::boardShows(const ProgramCopy& copy, const ExpectedGame& game) const {
    const QString difference = game.differenceFrom(copy.board(), copy.coveringBoard());
    if (difference.isEmpty())
        return {};
    return (&copy == alice_.get() ? QStringLiteral("Alice's board: ")
                                  : QStringLiteral("Bob's board: ")) +
           difference;
}

QString TestE2eTwoComputers::move(const ProgramCopy& mover, int x, int y) {
    if (!game_.place(x, y))
        return QStringLiteral("the test itself chose a move the rules refuse");
    const QString pressed = mover.clickCell(x, y);
    if (!pressed.isEmpty())
        return pressed;
    const QString shown = bothBoardsShow(game_);
    return shown.isEmpty() ? QString()
                           : QStringLiteral("after the move to %1/%2: ").arg(x).arg(y) + shown;
}

QString TestE2eTwoComputers::play(const QList<std::tuple<const ProgramCopy*, int, int>>& moves) {
    for (const auto& [mover, x, y] : moves) {
        const QString problem = move(*mover, x, y);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString TestE2eTwoComputers::closeMessage(const ProgramCopy& copy) const {
    const QList<QRect> open = copy.waitForBoxes(1);
    if (open.size() != 1)
        return QStringLiteral("%1 boxes open where one message was due").arg(open.size());
    if (!copy.showsPlainMessage(open.first()))
        return QStringLiteral("an error box opened");
    return copy.closeBox(open.first());
}

void TestE2eTwoComputers::bothListenAtStart() {
    const QString empty = bothBoardsShow(game_);
    QVERIFY2(empty.isEmpty(), qPrintable(empty));
    aliceListening_ = alice_->statusBar();
    bobListening_ = bob_->statusBar();
    QVERIFY(!aliceListening_.isNull());
    // Both say the same, "Listening...", in the same place.
    QCOMPARE(aliceListening_, bobListening_);
    QVERIFY2(HasWriting(aliceListening_), "the status bar is blank");
}

void TestE2eTwoComputers::connectThroughTheDialog() {
    QVERIFY(alice_->click(QStringLiteral("Button3")).isEmpty());
    const QString answered = alice_->answerDialog(ConnectTitle, Network.bobAsTyped);
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
    const QString changed = WaitUntilFine([&] {
        if (alice_->statusBar() == aliceListening_)
            return QStringLiteral("Alice's status bar still reads as before the link");
        if (bob_->statusBar() == bobListening_)
            return QStringLiteral("Bob's status bar still reads as before the link");
        return QString();
    });
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
    // Connected on both sides: the one who connected out names its peer differently (by host
    // name) than the one who accepted (by address).
    QVERIFY(alice_->statusBar() != bob_->statusBar());
}

void TestE2eTwoComputers::playToFiveInARow() {
    QVERIFY(alice_->click(QStringLiteral("Button1")).isEmpty());
    game_.clear();
    QVERIFY2(bothBoardsShow(game_).isEmpty(), "a new game did not leave both boards empty");

    const QString first = move(*alice_, 10, 10);
    QVERIFY2(first.isEmpty(), qPrintable(first));
    // Alice's turn is over: her press goes nowhere.
    QVERIFY(alice_->clickCell(20, 20).isEmpty());
    QTest::qWait(300);
    const QString opening = play({{bob_.get(), 10, 11},
                                  {alice_.get(), 11, 10},
                                  {bob_.get(), 11, 11},
                                  {alice_.get(), 12, 10}});
    QVERIFY2(opening.isEmpty(), qPrintable(opening));

    // Bob sends Alice's own move back: she refuses it, and may move again.
    QVERIFY(bob_->click(QStringLiteral("Button16")).isEmpty());
    QTest::qWait(300);
    const QString unchanged = bothBoardsShow(game_);
    QVERIFY2(unchanged.isEmpty(), qPrintable(unchanged));
    const QString again = play({{alice_.get(), 1, 1}, {bob_.get(), 13, 10}, {alice_.get(), 2, 1}});
    QVERIFY2(again.isEmpty(), qPrintable(again));

    // Bob's winning cross: his board shows the five under the winner message, and the move has
    // left for Alice while it is open: her board shows the five under her own.
    QVERIFY(game_.place(14, 10));
    QVERIFY(game_.decided());
    QVERIFY(bob_->clickCell(14, 10).isEmpty());
    QCOMPARE(bob_->waitForBoxes(1).size(), 1);
    const QString onBob = WaitUntilFine([&] { return boardShows(*bob_, game_); });
    QVERIFY2(onBob.isEmpty(), qPrintable(onBob));
    QCOMPARE(alice_->waitForBoxes(1).size(), 1);
    const QString onAlice = WaitUntilFine([&] { return boardShows(*alice_, game_); });
    QVERIFY2(onAlice.isEmpty(), qPrintable(onAlice));
    QCOMPARE(bob_->boxes().size(), 1);

    const QString aliceClosed = closeMessage(*alice_);
    QVERIFY2(aliceClosed.isEmpty(), qPrintable(aliceClosed));
    const QString bobClosed = closeMessage(*bob_);
    QVERIFY2(bobClosed.isEmpty(), qPrintable(bobClosed));
    const QString both = bothBoardsShow(game_);
    QVERIFY2(both.isEmpty(), qPrintable(both));
}

void TestE2eTwoComputers::losingSidePressShowsTheWinnerAgain() {
    // Alice took the last move from the network, so her board is enabled; the game is decided.
    QVERIFY(alice_->clickCell(3, 3).isEmpty());
    const QString closed = closeMessage(*alice_);
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
    QTest::qWait(300);
    QVERIFY2(bothBoardsShow(game_).isEmpty(), "a press on a decided board placed a mark");
    QVERIFY(bob_->boxes().isEmpty());
}

void TestE2eTwoComputers::boardPictureSavedAsOnScreen() {
    const QString path = alice_->filePath(QStringLiteral("final board"));
    QVERIFY(alice_->click(QStringLiteral("Button8")).isEmpty());
    const QString saved = alice_->answerDialog(SaveTitle, path);
    QVERIFY2(saved.isEmpty(), qPrintable(saved));
    QImage picture;
    QVERIFY2(WaitUntilFine([&] {
                 picture = QImage(path, "BMP");
                 return picture.isNull() ? QStringLiteral("no BMP at ") + path : QString();
             }).isEmpty(),
             "the board picture was not saved under the name typed");
    QCOMPARE(ReadFile(path).left(2), QByteArray("BM"));
    QCOMPARE(picture.size(), QSize(350, 350));
    // On screen the hover label covers a corner of the picture; the file holds all of it.
    const QRect covered = alice_->underHoverLabel();
    QCOMPARE(WithoutArea(picture, covered), WithoutArea(alice_->board(), covered));
    QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), game_.picture());
}

void TestE2eTwoComputers::newGameFromEitherSideClearsBoth() {
    QVERIFY(bob_->click(QStringLiteral("Button1")).isEmpty());
    game_.clear();
    const QString clearedByBob = bothBoardsShow(game_);
    QVERIFY2(clearedByBob.isEmpty(), qPrintable(clearedByBob));
    // Whoever presses first has the cross.
    const QString played = play({{bob_.get(), 5, 5}, {alice_.get(), 6, 6}});
    QVERIFY2(played.isEmpty(), qPrintable(played));
    QVERIFY(alice_->click(QStringLiteral("Button1")).isEmpty());
    game_.clear();
    const QString clearedByAlice = bothBoardsShow(game_);
    QVERIFY2(clearedByAlice.isEmpty(), qPrintable(clearedByAlice));
    const QString afterAlice = move(*alice_, 7, 7);
    QVERIFY2(afterAlice.isEmpty(), qPrintable(afterAlice));
}

void TestE2eTwoComputers::moveListKeepsItsZoom_data() {
    QTest::addColumn<bool>("byAlice"); // who starts the new game: Alice, who zoomed, or Bob
    QTest::newRow("a new game from this side") << true;
    QTest::newRow("a new game from the other side") << false;
}

// Alice enlarges her move list with Ctrl and the wheel; a new game, from either side, empties
// the list but keeps its size, until she changes it again.
void TestE2eTwoComputers::moveListKeepsItsZoom() {
    const VirtualDisplay& screen = alice_->display();
    const QRect list = alice_->place(QStringLiteral("RichEdit1"));
    const auto lineHeight = [&] {
        const QList<std::pair<int, int>> bands =
            TextBands(alice_->shot(QStringLiteral("RichEdit1")));
        return bands.isEmpty() ? 0 : bands.first().second - bands.first().first + 1;
    };
    QVERIFY(bob_->click(QStringLiteral("Button1")).isEmpty());
    game_.clear();
    QVERIFY(bothBoardsShow(game_).isEmpty());
    int plain = 0;
    QVERIFY(WaitUntilFine([&] {
                plain = lineHeight();
                return plain > 0 ? QString() : QStringLiteral("the move list shows nothing");
            }).isEmpty());
    QVERIFY(screen.moveTo(list.center()).isEmpty());
    QVERIFY(screen.ctrlWheelUp(3).isEmpty());
    int zoomed = 0;
    QVERIFY(WaitUntilFine([&] {
                zoomed = lineHeight();
                return zoomed > plain + 1 ? QString()
                                          : QStringLiteral("the move list did not grow");
            }).isEmpty());
    const QString played = play({{alice_.get(), 10, 10}, {bob_.get(), 11, 11}});
    QVERIFY2(played.isEmpty(), qPrintable(played));

    QFETCH(bool, byAlice);
    QVERIFY((byAlice ? alice_ : bob_)->click(QStringLiteral("Button1")).isEmpty());
    game_.clear();
    QVERIFY(bothBoardsShow(game_).isEmpty());
    const QString kept = WaitUntilFine([&] {
        const int now = lineHeight();
        return now == zoomed ? QString()
                             : QStringLiteral("the move list's line is %1 pixels high, not %2")
                                   .arg(now)
                                   .arg(zoomed);
    });
    QVERIFY2(kept.isEmpty(), qPrintable(kept));
    // Back to the size it had, for the tests after.
    QVERIFY(alice_->click(QStringLiteral("RichEdit1")).isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(screen.key(QStringLiteral("ctrl+minus")).isEmpty());
    QVERIFY(WaitUntilFine([&] {
                return lineHeight() == plain ? QString() : QStringLiteral("not back");
            }).isEmpty());
}

void TestE2eTwoComputers::chatInRussianAndEnglish() {
    struct Line {
        ProgramCopy* from;
        ProgramCopy* to;
        QString text;
    };
    QVERIFY(alice_->typeInto(QStringLiteral("Edit2"), AliceName).isEmpty());
    QVERIFY(bob_->typeInto(QStringLiteral("Edit2"), BobName).isEmpty());
    const Line lines[] = {
        {alice_.get(), bob_.get(), AliceGreets},
        {alice_.get(), bob_.get(), AliceAsks},
        {bob_.get(), alice_.get(), BobAnswers},
    };
    for (const Line& line : lines) {
        const QImage before = line.to->shot(QStringLiteral("memo1"));
        QVERIFY(line.from->typeInto(QStringLiteral("Edit1"), line.text).isEmpty());
        QVERIFY(line.from->display().key(QStringLiteral("Return")).isEmpty());
        // The next line waits until this one has shown on the other screen, to fix the order.
        const QString arrived = WaitUntilFine([&] {
            return line.to->shot(QStringLiteral("memo1")) == before
                       ? QStringLiteral("the line \"%1\" did not show on the other side")
                             .arg(line.text)
                       : QString();
        });
        QVERIFY2(arrived.isEmpty(), qPrintable(arrived));
    }

    // Windows-1251, one byte a character, every line ended by CR LF.
    const QByteArray expected = "\xc0\xeb\xe8\xf1\xe0: \xcf\xf0\xe8\xe2\xe5\xf2! \xca\xe0\xea "
                                "\xe4\xe5\xeb\xe0?\r\n"
                                "\xc0\xeb\xe8\xf1\xe0: Hello, Bob\r\n"
                                "Bob: \xce\xf2\xeb\xe8\xf7\xed\xee, \xb8\xeb\xea\xe8-\xef\xe0\xeb"
                                "\xea\xe8! Thanks\r\n";
    for (ProgramCopy* copy : {alice_.get(), bob_.get()}) {
        const QString path = copy->filePath(QStringLiteral("chat.txt"));
        QVERIFY(copy->click(QStringLiteral("Button6")).isEmpty());
        const QString saved = copy->answerDialog(SaveTitle, path);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        QByteArray bytes;
        WaitUntilFine([&] {
            bytes = ReadFile(path);
            return bytes.isEmpty() ? QStringLiteral("nothing saved") : QString();
        });
        QCOMPARE(bytes, expected);
    }
}

void TestE2eTwoComputers::statusFollowsThePeerLeaving() {
    // Bob closes his program: Alice's status goes back to what it read before the link.
    bob_->stop();
    QVERIFY2(WaitUntilFine([&] {
                 return alice_->statusBar() == aliceListening_
                            ? QString()
                            : QStringLiteral("Alice's status still names Bob");
             }).isEmpty(),
             "Alice's status bar did not return to \"Listening...\" when Bob left");

    // Bob comes back, Alice links again (the dialog offers the address she typed before).
    const QString restarted = bob_->start();
    QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
    QVERIFY(alice_->click(QStringLiteral("Button3")).isEmpty());
    const QString answered = alice_->answerDialog(ConnectTitle, QString());
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
    QVERIFY2(WaitUntilFine([&] {
                 return bob_->statusBar() == bobListening_ ? QStringLiteral("not linked")
                                                           : QString();
             }).isEmpty(),
             "Bob's status bar did not change when Alice connected again");

    // Now Alice leaves: Bob's status goes back too.
    alice_->stop();
    QVERIFY2(WaitUntilFine([&] {
                 return bob_->statusBar() == bobListening_
                            ? QString()
                            : QStringLiteral("Bob's status still names Alice");
             }).isEmpty(),
             "Bob's status bar did not return to \"Listening...\" when Alice left");
}

QTEST_GUILESS_MAIN(TestE2eTwoComputers)
#include "tst_e2e_twocomputers.moc"
