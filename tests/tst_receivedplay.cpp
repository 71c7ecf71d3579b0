// SPDX-License-Identifier: MIT
#include <QTest>

#include <algorithm>

#include "board/pole.h"
#include "net/receivedplay.h"

using Kind = ReceivedPlay::Kind;

namespace {

// Checks what one received message does to a board, as a table of rows run through a single test.
// Each row gives the moves already made, the raw bytes that arrive and the outcome expected. The
// test replays the moves, keeps a copy of the board, passes the bytes through ReadReceivedMessage
// and PlayReceivedMessage, then compares both the returned result and the board. The expected
// board is built from that copy, so a change elsewhere on the board shows as well.
struct Cell {
    int x, y;
};
using Cells = QList<Cell>;

// The first `count` of crosses along row 1 and noughts along row 2, taking turns: with nine the
// crosses have five.
Cells RowsOneAndTwo(int count) {
    Cells moves;
    // Index 0, 1, 2 give {1,1}, {1,2}, {2,1}; index 8 gives {5,1}, the fifth cross. Eight moves
    // leave both rows one mark short of five.
    for (int i = 0; i < count; ++i)
        moves.append({i / 2 + 1, i % 2 + 1});
    return moves;
}

// Counts from the cells and not from MoveCount, so the test can hold the counter against what is
// really on the board.
int MarksOn(const pole& board) {
    int marks = 0;
    for (const auto& column : board.Cells)
        marks += static_cast<int>(
            std::count_if(column.begin(), column.end(), [](Mark m) { return m != Empty; }));
    return marks;
}

} // namespace

Q_DECLARE_METATYPE(Cells)

class TestReceivedPlay : public QObject {
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
};

void TestReceivedPlay::outcome_data() {
    QTest::addColumn<Cells>("before");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("winner");
    QTest::addColumn<QString>("error");
    // What the move counter shows afterwards.
    QTest::addColumn<int>("moves");

    const QString none;
    QTest::newRow("placed") << Cells{{7, 7}} << QByteArray("{3,14}") << Kind::Placed << 3 << 14 << 0
                            << none << 2;
    QTest::newRow("the fifth cross wins")
        << RowsOneAndTwo(8) << QByteArray("{5,1}") << Kind::Placed << 5 << 1 << Cross << none << 9;
    // The extra cross at {20,20} is the ninth move and passes the turn, so {5,2} comes as a nought
    // and as move ten.
    QTest::newRow("the fifth nought wins")
        << RowsOneAndTwo(8) + Cells{{20, 20}} << QByteArray("{5,2}") << Kind::Placed << 5 << 2
        << Nought << none << 10;
    QTest::newRow("cell taken") << Cells{{7, 7}, {8, 8}} << QByteArray("{7,7}") << Kind::Refused
                                << 7 << 7 << 0 << none << 2;
    QTest::newRow("off the board")
        << Cells{{7, 7}} << QByteArray("{26,1}") << Kind::Refused << 26 << 1 << 0 << none << 1;
    // The box that tells of the five comes again.
    QTest::newRow("after a five") << RowsOneAndTwo(9) << QByteArray("{20,20}") << Kind::Refused
                                  << 20 << 20 << Cross << none << 9;
    QTest::newRow("new game") << RowsOneAndTwo(9) << QByteArray("{new}") << Kind::Cleared << 0 << 0
                              << 0 << none << 0;
    QTest::newRow("letters for x") << Cells{{7, 7}} << QByteArray("{x,1}") << Kind::Failed << 0 << 0
                                   << 0 << QStringLiteral("'' is not a valid integer value") << 1;
    // One more than the largest signed 32-bit value, 2147483647.
    QTest::newRow("y too big") << Cells{{7, 7}} << QByteArray("{1,2147483648}") << Kind::Failed << 0
                               << 0 << 0
                               << QStringLiteral("'2147483648' is not a valid integer value") << 1;
    QTest::newRow("chat naming a free cell") << Cells{{7, 7}} << QByteArray("Guest: hi{3,4}")
                                             << Kind::Untouched << 0 << 0 << 0 << none << 1;
    QTest::newRow("chat after a five") << RowsOneAndTwo(9) << QByteArray("Guest: gg")
                                       << Kind::Untouched << 0 << 0 << 0 << none << 9;
}

void TestReceivedPlay::outcome() {
    QFETCH(Cells, before);
    QFETCH(QByteArray, bytes);
    QFETCH(Kind, kind);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, winner);
    QFETCH(QString, error);
    QFETCH(int, moves);

    pole board;
    board.Clear();
    for (const Cell& c : before)
        QVERIFY(board.PlaceMark(c.x, c.y));
    // Copied before the callback is attached: replayed moves are not recorded, and clearing a copy
    // later cannot add to told.
    const pole start = board;
    QList<int> told;
    QList<int> marksWhenTold;
    board.MoveCountChanged = [&](int count) {
        told.append(count);
        marksWhenTold.append(MarksOn(board));
    };

    const ReceivedPlay play = PlayReceivedMessage(board, ReadReceivedMessage(bytes));
    QCOMPARE(play.kind, kind);
    QCOMPARE(play.x, x);
    QCOMPARE(play.y, y);
    QCOMPARE(play.winner, winner);
    QCOMPARE(play.error ? play.error->message() : QString(), error);
    QCOMPARE(board.MoveCount, moves);
    // For an untouched board play.winner is 0 even when a five stands, so the board is compared
    // with its own earlier winner.
    QCOMPARE(board.FindWinner(), kind == Kind::Untouched ? start.FindWinner() : winner);

    pole expected = start;
    if (kind == Kind::Cleared) {
        expected.Clear();
    } else if (kind == Kind::Placed) {
        // CurrentMark holds the mark placed last, so the message must place the opposite one.
        const Mark next = start.CurrentMark == Cross ? Nought : Cross;
        // Message coordinates start at 1 and the array at 0: {3,14} lands in Cells[2][13].
        expected.Cells[x - 1][y - 1] = next;
        QCOMPARE(board.CurrentMark, next);
        QCOMPARE(board.LastX, x);
        QCOMPARE(board.LastY, y);
        QCOMPARE(told, QList<int>{moves});
        // Told with the move already on the board.
        QCOMPARE(marksWhenTold, QList<int>{moves});
    }
    QVERIFY(board.Cells == expected.Cells);
    if (kind != Kind::Placed) {
        // Clearing the board for a new game does not call the move-count callback either.
        QVERIFY(told.isEmpty());
        QCOMPARE(board.LastX, expected.LastX);
        QCOMPARE(board.LastY, expected.LastY);
        QCOMPARE(board.CurrentMark, expected.CurrentMark);
    }
}

QTEST_APPLESS_MAIN(TestReceivedPlay)
#include "tst_receivedplay.moc"
