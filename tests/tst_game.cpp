// SPDX-License-Identifier: MIT
#include <QTest>

#include <algorithm>

#include "board/game.h"
#include "net/receivedmessage.h"
#include "platform/base/error.h"
#include "support/faulttext.h"

namespace {

using Cell = QPoint;

// One thing done to the game: "new", "press x,y" (the local move; "press x,y failing" when its
// send fails), "hear TEXT" (a message from the peer).
using Steps = QStringList;

QString TurnName(Turn turn) {
    switch (turn) {
    case Turn::Ours:
        return QStringLiteral("ours");
    case Turn::Peers:
        return QStringLiteral("peers");
    case Turn::Decided:
        return QStringLiteral("decided");
    }
    return QStringLiteral("?");
}

QString KindName(ReceivedPlay::Kind kind) {
    switch (kind) {
    case ReceivedPlay::Kind::Untouched:
        return QStringLiteral("untouched");
    case ReceivedPlay::Kind::Cleared:
        return QStringLiteral("cleared");
    case ReceivedPlay::Kind::Placed:
        return QStringLiteral("placed");
    case ReceivedPlay::Kind::Refused:
        return QStringLiteral("refused");
    case ReceivedPlay::Kind::Unreadable:
        return QStringLiteral("unreadable");
    }
    return QStringLiteral("?");
}

// What a received message did, all of it: "placed 3,14 winner 0", "unreadable 0,0 winner 0
// no digits ''".
QString Described(const ReceivedPlay& play) {
    QString text = QStringLiteral("%1 %2,%3 winner %4")
                       .arg(KindName(play.kind))
                       .arg(play.x)
                       .arg(play.y)
                       .arg(play.winner);
    if (play.fault)
        text += u' ' + FaultText(play.fault);
    return text;
}

int MarksOn(const pole& board) {
    int marks = 0;
    for (const auto& column : board.Cells)
        marks += static_cast<int>(
            std::count_if(column.begin(), column.end(), [](Mark m) { return m != Empty; }));
    return marks;
}

// Runs one step; the local move's outcome is "placed", "refused" or "failed", the received
// message's what Described gives. What the send does is noted in `told` as "sent".
QString Run(Game& game, const QString& step, QStringList& told) {
    if (step == u"new") {
        game.NewGame();
        return QStringLiteral("cleared");
    }
    const QString argument = step.section(u' ', 1);
    if (step.startsWith(u"hear "))
        return Described(game.PlayReceived(ReadReceivedMessage(argument.toLatin1())));
    const QString cell = argument.section(u' ', 0, 0);
    const bool failing = argument.endsWith(u" failing");
    try {
        const bool placed =
            game.PlayLocal(cell.section(u',', 0, 0).toInt(), cell.section(u',', 1).toInt(), [&] {
                told << QStringLiteral("sent");
                if (failing)
                    throw Error(QStringLiteral("the send failed"));
            });
        return placed ? QStringLiteral("placed") : QStringLiteral("refused");
    } catch (const Error&) {
        return QStringLiteral("failed");
    }
}

// The peer's crosses along row 1 and noughts along row 2, the first `count` of them, all heard:
// with nine the crosses have five.
Steps HeardRowsOneAndTwo(int count) {
    Steps steps;
    for (int i = 0; i < count; ++i)
        steps << QStringLiteral("hear {%1,%2}").arg(i / 2 + 1).arg(i % 2 + 1);
    return steps;
}

// Our crosses along row 1, the peer's noughts along row 2, four each: our press at 5,1 wins.
Steps OurFourCrosses() {
    Steps steps;
    for (int x = 1; x <= 4; ++x)
        steps << QStringLiteral("press %1,1").arg(x) << QStringLiteral("hear {%1,2}").arg(x);
    return steps;
}

// The peer's crosses along row 1, our noughts along row 2, and the peer's fifth cross.
Steps TheirFiveCrosses() {
    Steps steps;
    for (int x = 1; x <= 4; ++x)
        steps << QStringLiteral("hear {%1,1}").arg(x) << QStringLiteral("press %1,2").arg(x);
    return steps << QStringLiteral("hear {5,1}");
}

} // namespace

Q_DECLARE_METATYPE(Cell)

class TestGame : public QObject {
    Q_OBJECT

private slots:
    void startsWithOurCross();
    void step_data();
    void step();
    void newGameWhileFiveIsTold_data();
    void newGameWhileFiveIsTold();
};

void TestGame::startsWithOurCross() {
    const Game game;
    QCOMPARE(game.turn(), Turn::Ours);
    QVERIFY(game.takesPress());
    QCOMPARE(game.nextMark(), Cross);
    QCOMPARE(game.board().MoveCount, 0);
    QCOMPARE(game.board().CurrentMark, Nought);
}

void TestGame::step_data() {
    QTest::addColumn<Steps>("before");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("outcome");
    // The signals the step gave, in order; "sent" is where the local move's send ran.
    QTest::addColumn<QStringList>("told");
    // The cell that took the next mark; (0, 0) for none.
    QTest::addColumn<Cell>("mark");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("turn");
    QTest::addColumn<bool>("takesPress");

    const Cell none;
    const QStringList nothing;
    const auto told = [](const char* a, const char* b = nullptr, const char* c = nullptr,
                         const char* d = nullptr) {
        QStringList list;
        for (const char* s : {a, b, c, d})
            if (s)
                list << QString::fromLatin1(s);
        return list;
    };

    // Local moves.
    QTest::newRow("our first press goes out, then places a cross and waits")
        << Steps{} << "press 3,4"
        << "placed" << told("sent", "count 1", "turn peers") << Cell{3, 4} << 1 << "peers" << false;
    QTest::newRow("a press while waiting") << Steps{"press 3,4"} << "press 5,5"
                                           << "refused" << nothing << none << 1 << "peers" << false;
    QTest::newRow("a press on a taken cell") << Steps{"hear {3,4}"} << "press 3,4"
                                             << "refused" << nothing << none << 1 << "ours" << true;
    QTest::newRow("a press off the board") << Steps{} << "press 0,0"
                                           << "refused" << nothing << none << 0 << "ours" << true;
    QTest::newRow("our fifth cross: sent before the five is told")
        << OurFourCrosses() << "press 5,1"
        << "placed" << told("sent", "count 9", "turn decided", "won 2") << Cell{5, 1} << 9
        << "decided" << false;
    QTest::newRow("our fifth cross whose send fails: the five untold")
        << OurFourCrosses() << "press 5,1 failing"
        << "failed" << told("sent", "count 9", "turn decided") << Cell{5, 1} << 9 << "decided"
        << false;
    // Our board is closed once our move made the five: a press there tells nothing.
    QTest::newRow("a press after our own five")
        << OurFourCrosses() + Steps{"press 5,1"} << "press 20,20"
        << "refused" << nothing << none << 9 << "decided" << false;
    QTest::newRow("the loser's press tells of the five again")
        << TheirFiveCrosses() << "press 20,20"
        << "refused" << told("won 2") << none << 9 << "decided" << true;
    QTest::newRow("our new game") << HeardRowsOneAndTwo(9) << "new"
                                  << "cleared" << told("count 0", "turn ours") << none << 0
                                  << "ours" << true;
    QTest::newRow("our new game while waiting")
        << Steps{"press 3,4"} << "new"
        << "cleared" << told("count 0", "turn ours") << none << 0 << "ours" << true;

    // Received messages.
    QTest::newRow("placed") << Steps{"hear {7,7}"} << "hear {3,14}"
                            << "placed 3,14 winner 0" << told("count 2", "turn ours") << Cell{3, 14}
                            << 2 << "ours" << true;
    QTest::newRow("the peer's move opens our board")
        << Steps{"press 7,7"} << "hear {3,14}"
        << "placed 3,14 winner 0" << told("count 2", "turn ours") << Cell{3, 14} << 2 << "ours"
        << true;
    // The board opens only once the box that tells of the five has closed.
    QTest::newRow("the fifth cross wins")
        << HeardRowsOneAndTwo(8) << "hear {5,1}"
        << "placed 5,1 winner 2" << told("count 9", "won 2", "turn decided") << Cell{5, 1} << 9
        << "decided" << true;
    QTest::newRow("the fifth nought wins")
        << HeardRowsOneAndTwo(8) + Steps{"hear {20,20}"} << "hear {5,2}"
        << "placed 5,2 winner 1" << told("count 10", "won 1", "turn decided") << Cell{5, 2} << 10
        << "decided" << true;
    QTest::newRow("cell taken") << Steps{"hear {7,7}", "hear {8,8}"} << "hear {7,7}"
                                << "refused 7,7 winner 0" << told("turn ours") << none << 2
                                << "ours" << true;
    // The peer resending our own move opens our board again.
    QTest::newRow("our own move back while waiting")
        << Steps{"press 7,7"} << "hear {7,7}"
        << "refused 7,7 winner 0" << told("turn ours") << none << 1 << "ours" << true;
    QTest::newRow("off the board")
        << Steps{"hear {7,7}"} << "hear {26,1}"
        << "refused 26,1 winner 0" << told("turn ours") << none << 1 << "ours" << true;
    QTest::newRow("after a five the box comes again")
        << HeardRowsOneAndTwo(9) << "hear {20,20}"
        << "refused 20,20 winner 2" << told("won 2", "turn decided") << none << 9 << "decided"
        << true;
    QTest::newRow("our move back after our five")
        << OurFourCrosses() + Steps{"press 5,1"} << "hear {5,1}"
        << "refused 5,1 winner 2" << told("won 2", "turn decided") << none << 9 << "decided"
        << true;
    QTest::newRow("new game") << HeardRowsOneAndTwo(9) << "hear {new}"
                              << "cleared 0,0 winner 0" << told("count 0", "turn ours") << none << 0
                              << "ours" << true;
    QTest::newRow("new game while waiting")
        << Steps{"press 1,1"} << "hear {new}"
        << "cleared 0,0 winner 0" << told("count 0", "turn ours") << none << 0 << "ours" << true;
    QTest::newRow("letters for x")
        << Steps{"hear {7,7}"} << "hear {x,1}"
        << "unreadable 0,0 winner 0 no digits ''" << nothing << none << 1 << "ours" << true;
    QTest::newRow("y too big") << Steps{"hear {7,7}"} << "hear {1,2147483648}"
                               << "unreadable 0,0 winner 0 too large '2147483648'" << nothing
                               << none << 1 << "ours" << true;
    QTest::newRow("unreadable while waiting leaves the board closed")
        << Steps{"press 1,1"} << "hear {NEW}"
        << "unreadable 0,0 winner 0 no digits ''" << nothing << none << 1 << "peers" << false;
    QTest::newRow("chat naming a free cell")
        << Steps{"hear {7,7}"} << "hear Guest: hi{3,4}"
        << "untouched 0,0 winner 0" << nothing << none << 1 << "ours" << true;
    QTest::newRow("chat while waiting")
        << Steps{"press 7,7"} << "hear Guest: hi"
        << "untouched 0,0 winner 0" << nothing << none << 1 << "peers" << false;
    QTest::newRow("chat after a five")
        << HeardRowsOneAndTwo(9) << "hear Guest: gg"
        << "untouched 0,0 winner 0" << nothing << none << 9 << "decided" << true;
    QTest::newRow("nothing") << Steps{"hear {7,7}"} << "hear "
                             << "untouched 0,0 winner 0" << nothing << none << 1 << "ours" << true;
}

void TestGame::step() {
    QFETCH(Steps, before);
    QFETCH(QString, step);
    QFETCH(QString, outcome);
    QFETCH(QStringList, told);
    QFETCH(Cell, mark);
    QFETCH(int, count);
    QFETCH(QString, turn);
    QFETCH(bool, takesPress);

    Game game;
    QStringList heard;
    bool countWithMarks = true;
    connect(&game, &Game::moveCountChanged, this, [&](std::int32_t moves) {
        heard << QStringLiteral("count %1").arg(moves);
        // Told once the mark is on the board.
        countWithMarks = countWithMarks && MarksOn(game.board()) == moves;
    });
    connect(&game, &Game::turnChanged, this,
            [&](Turn now) { heard << QStringLiteral("turn %1").arg(TurnName(now)); });
    connect(&game, &Game::won, this,
            [&](std::int32_t winner) { heard << QStringLiteral("won %1").arg(winner); });
    for (const QString& earlier : before)
        static_cast<void>(Run(game, earlier, heard));
    heard.clear();
    const pole start = game.board();
    const Mark next = game.nextMark();

    QCOMPARE(Run(game, step, heard), outcome);
    QCOMPARE(heard, told);
    QVERIFY(countWithMarks);
    QCOMPARE(game.board().MoveCount, count);
    QCOMPARE(TurnName(game.turn()), turn);
    QCOMPARE(game.takesPress(), takesPress);

    // The board: the one new mark, or cleared, or as it was.
    pole expected = start;
    if (outcome.startsWith(u"cleared")) {
        expected.Clear();
    } else if (!mark.isNull()) {
        expected.Cells[mark.x() - 1][mark.y() - 1] = next;
        expected.CurrentMark = next;
        expected.LastX = mark.x();
        expected.LastY = mark.y();
    }
    QVERIFY(game.board().Cells == expected.Cells);
    QCOMPARE(game.board().LastX, expected.LastX);
    QCOMPARE(game.board().LastY, expected.LastY);
    QCOMPARE(game.board().CurrentMark, expected.CurrentMark);
    QCOMPARE(game.winner(), game.board().FindWinner());
}

void TestGame::newGameWhileFiveIsTold_data() {
    QTest::addColumn<Steps>("before");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("turn");
    QTest::addColumn<int>("count");

    // The box that tells of the five runs the event loop, and the peer's new game comes in it.
    QTest::newRow("the peer's five") << HeardRowsOneAndTwo(8) << "hear {5,1}"
                                     << "ours" << 0;
    // A press on the decided board: after the box, the press is a move in the new game.
    QTest::newRow("the loser's press") << TheirFiveCrosses() << "press 20,20"
                                       << "peers" << 1;
}

void TestGame::newGameWhileFiveIsTold() {
    QFETCH(Steps, before);
    QFETCH(QString, step);
    QFETCH(QString, turn);
    QFETCH(int, count);

    Game game;
    QStringList unused;
    for (const QString& earlier : before)
        static_cast<void>(Run(game, earlier, unused));
    QStringList turns;
    connect(&game, &Game::turnChanged, this, [&](Turn now) { turns << TurnName(now); });
    int fives = 0;
    connect(&game, &Game::won, this, [&](std::int32_t) {
        if (++fives == 1)
            game.PlayReceived(ReadReceivedMessage("{new}"));
    });

    static_cast<void>(Run(game, step, unused));
    QCOMPARE(fives, 1);
    // The turn told last is the new game's, not that of the five before it.
    QVERIFY(!turns.isEmpty());
    QCOMPARE(turns.last(), turn);
    QCOMPARE(TurnName(game.turn()), turn);
    QCOMPARE(game.board().MoveCount, count);
    QCOMPARE(game.winner(), 0);
}

QTEST_GUILESS_MAIN(TestGame)
#include "tst_game.moc"
