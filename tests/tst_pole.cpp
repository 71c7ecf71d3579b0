// SPDX-License-Identifier: MIT
#include <QTest>

#include "board/pole.h"

namespace {

struct Cell {
    int x, y;
};
using Cells = QList<Cell>;

// Coordinates count from 1, as in PlaceMark; findWinner turns them into array indexes.
struct Placed {
    int x, y, mark;
};
using Layout = QList<Placed>;

// Lists the cells of a straight line from (x, y) in steps of (dx, dy). Run(5, 1, -1, 1, 5) gives
// (5,1), (4,2), (3,3), (2,4) and (1,5).
Cells Run(int x, int y, int dx, int dy, int length) {
    Cells cells;
    for (int k = 0; k < length; ++k)
        cells.append({x + k * dx, y + k * dy});
    return cells;
}

Layout Marks(const Cells& cells, int mark) {
    Layout layout;
    for (const Cell& c : cells)
        layout.append({c.x, c.y, mark});
    return layout;
}

// Clears the board before handing it out, so that the tests do not rely on what a newly made pole
// holds.
pole Cleared() {
    pole board;
    board.Clear();
    return board;
}

} // namespace

Q_DECLARE_METATYPE(Cells)
Q_DECLARE_METATYPE(Layout)

class TestPole : public QObject {
    Q_OBJECT

private slots:
    void clearResetsEverything();
    void placeMarkAlternatesAndReports_data();
    void placeMarkAlternatesAndReports();
    void refusalChangesNothing_data();
    void refusalChangesNothing();
    void findWinner_data();
    void findWinner();
    void decidedBoardRefusesUntilClear();
    void placeMarkTakesTheWinnerKept();
};

void TestPole::clearResetsEverything() {
    pole board;
    board.Clear();
    QVERIFY(board.PlaceMark(4, 5));
    QVERIFY(board.PlaceMark(6, 7));
    board.Clear();
    QCOMPARE(board.MoveCount, 0);
    QCOMPARE(board.LastX, 0);
    QCOMPARE(board.LastY, 0);
    // CurrentMark is the mark placed last, not the one to come. Nought after a clear therefore
    // makes the next mark a cross.
    QCOMPARE(board.CurrentMark, Nought);
    for (int x = 1; x <= BoardSize; ++x)
        for (int y = 1; y <= BoardSize; ++y)
            QCOMPARE(board.CellAt(x, y), Empty);
    QCOMPARE(board.FindWinner(), 0);
}

// The three lists run parallel to the moves: entry i tells what must hold right after move i,
// refused or not.
void TestPole::placeMarkAlternatesAndReports_data() {
    QTest::addColumn<Cells>("moves");
    QTest::addColumn<QList<bool>>("placed");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("marks");

    QTest::newRow("cross first, then nought") << Cells{{1, 1}, {25, 25}} << QList<bool>{true, true}
                                              << QList<int>{1, 2} << QList<int>{Cross, Nought};
    // The refused second move uses up no turn: the count stays 1 and the mark Cross, so the third
    // move is the nought.
    QTest::newRow("taken cell keeps the first move")
        << Cells{{3, 4}, {3, 4}, {5, 6}} << QList<bool>{true, false, true} << QList<int>{1, 1, 2}
        << QList<int>{Cross, Cross, Nought};
    // The board runs from 1 to 25, so 0 and 26 are the first values outside it on either side.
    QTest::newRow("off-board between moves")
        << Cells{{10, 10}, {0, 0}, {26, 1}, {1, 26}, {11, 10}}
        << QList<bool>{true, false, false, false, true} << QList<int>{1, 1, 1, 1, 2}
        << QList<int>{Cross, Cross, Cross, Cross, Nought};
}

void TestPole::placeMarkAlternatesAndReports() {
    QFETCH(Cells, moves);
    QFETCH(QList<bool>, placed);
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, marks);

    pole board = Cleared();
    // The last accepted move. It has to be set before CellAt reads it below, so the first move of
    // a row must be one that is accepted; 0,0 is not a cell.
    Cell last{0, 0};
    for (int i = 0; i < moves.size(); ++i) {
        const Cell move = moves[i];
        QCOMPARE(board.PlaceMark(move.x, move.y), placed[i]);
        if (placed[i])
            last = move;
        QCOMPARE(board.MoveCount, counts[i]);
        QCOMPARE(board.CurrentMark, marks[i]);
        QCOMPARE(board.LastX, last.x);
        QCOMPARE(board.LastY, last.y);
        // Holds after a refusal too: both the last cell and CurrentMark still belong to the last
        // accepted move.
        QCOMPARE(board.CellAt(last.x, last.y), board.CurrentMark);
    }
}

void TestPole::refusalChangesNothing_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("0,0") << 0 << 0;
    QTest::newRow("26,1") << 26 << 1;
    QTest::newRow("1,26") << 1 << 26;
    QTest::newRow("negative") << -3 << 4;
    // A coordinate this large must be turned down before it serves as an index into the cells.
    QTest::newRow("huge") << 2147483647 << 1;
    QTest::newRow("taken") << 7 << 7;
}

void TestPole::refusalChangesNothing() {
    QFETCH(int, x);
    QFETCH(int, y);
    pole board = Cleared();
    QVERIFY(board.PlaceMark(7, 7));
    // The last move is on 8,8 and not on the taken cell 7,7, so a refusal that still wrote LastX
    // or LastY would show.
    QVERIFY(board.PlaceMark(8, 8));
    const pole before = board;

    QVERIFY(!board.PlaceMark(x, y));
    QCOMPARE(board.MoveCount, before.MoveCount);
    QCOMPARE(board.LastX, before.LastX);
    QCOMPARE(board.LastY, before.LastY);
    QCOMPARE(board.CurrentMark, before.CurrentMark);
    // Compares the whole board, so a mark put on some other cell by a refused move is found as
    // well.
    QVERIFY(board.Cells == before.Cells);
}

// The winner is 2 for crosses, 1 for noughts and 0 when there is no five. The lines along the
// edges and corners catch a search that stops one cell short or runs past the board.
void TestPole::findWinner_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<int>("winner");

    QTest::newRow("empty") << Layout{} << 0;
    // Covers (21,25) to (25,25), so the five ends in the board's last cell.
    QTest::newRow("row, right end of the last row") << Marks(Run(21, 25, 1, 0, 5), Cross) << 2;
    QTest::newRow("row, left edge") << Marks(Run(1, 3, 1, 0, 5), Nought) << 1;
    QTest::newRow("column, bottom of the last column") << Marks(Run(25, 21, 0, 1, 5), Nought) << 1;
    QTest::newRow("column, top edge") << Marks(Run(1, 1, 0, 1, 5), Cross) << 2;
    QTest::newRow("diagonal right-down to the corner") << Marks(Run(21, 21, 1, 1, 5), Cross) << 2;
    QTest::newRow("diagonal right-down from the corner") << Marks(Run(1, 1, 1, 1, 5), Nought) << 1;
    QTest::newRow("diagonal left-down from the top edge")
        << Marks(Run(5, 1, -1, 1, 5), Nought) << 1;
    QTest::newRow("diagonal left-down to the bottom-right")
        << Marks(Run(25, 21, -1, 1, 5), Cross) << 2;
    // More than five in a line wins as well.
    QTest::newRow("six in a row") << Marks(Run(3, 9, 1, 0, 6), Cross) << 2;
    QTest::newRow("four in a row") << Marks(Run(3, 9, 1, 0, 4), Cross) << 0;
    QTest::newRow("four diagonal at the edge") << Marks(Run(22, 22, 1, 1, 4), Nought) << 0;

    Layout gap = Marks(Run(3, 9, 1, 0, 5), Cross);
    // Takes out the middle cell (5,9). The marks at x 3, 4, 6 and 7 are left, which are four with
    // a hole and no five.
    gap.removeAt(2);
    QTest::newRow("gap") << gap << 0;
    Layout other = Marks(Run(3, 9, 0, 1, 5), Nought);
    // The third nought, at (3,11), becomes a cross, which leaves two noughts on either side of it.
    other[2].mark = Cross;
    QTest::newRow("one of the other mark") << other << 0;
    // The two fives share no cell: noughts lie on (1,1) to (5,1), crosses on (1,10) to (1,14).
    // With both on the board the answer must be 2.
    QTest::newRow("both fives: crosses win")
        << Marks(Run(1, 1, 1, 0, 5), Nought) + Marks(Run(1, 10, 0, 1, 5), Cross) << 2;
    // Cells that lie next to each other in memory across a column's end are no five.
    QTest::newRow("no wrap over the bottom edge")
        << Marks(Run(3, 23, 0, 1, 3), Cross) + Marks(Run(4, 1, 0, 1, 2), Cross) << 0;
}

void TestPole::findWinner() {
    QFETCH(Layout, layout);
    QFETCH(int, winner);
    pole board = Cleared();
    // Writes the cells directly, since PlaceMark alternates the marks and could not lay five of
    // one kind alone. The array counts from 0, so (25,21) goes to Cells[24][20].
    for (const Placed& p : layout)
        board.Cells[p.x - 1][p.y - 1] = p.mark;
    QCOMPARE(board.FindWinner(), winner);
}

void TestPole::decidedBoardRefusesUntilClear() {
    pole board = Cleared();
    // Crosses along row 1, noughts along row 2; the fifth cross completes the five.
    for (int x = 1; x <= 4; ++x) {
        QVERIFY(board.PlaceMark(x, 1));
        QVERIFY(board.PlaceMark(x, 2));
    }
    // Until this move neither side has more than four, so the eight moves before it must all be
    // accepted.
    QVERIFY(board.PlaceMark(5, 1));
    QCOMPARE(board.FindWinner(), 2);
    // Four rounds of two marks and the fifth cross make 9.
    QCOMPARE(board.MoveCount, 9);

    // The cell is free and on the board, so the refusal can come just from the five. No winner is
    // passed in, so PlaceMark has to find it by itself.
    QVERIFY(!board.PlaceMark(20, 20));
    QCOMPARE(board.MoveCount, 9);
    QCOMPARE(board.LastX, 5);
    QCOMPARE(board.LastY, 1);
    QCOMPARE(board.CellAt(20, 20), Empty);

    board.Clear();
    QVERIFY(board.PlaceMark(20, 20));
    // The first mark after a clear is a cross again, although the last one before it was a cross
    // too.
    QCOMPARE(board.CellAt(20, 20), Cross);
}

void TestPole::placeMarkTakesTheWinnerKept() {
    // The winner a caller keeps is believed over the board, which holds no five here.
    pole board = Cleared();
    QVERIFY(board.PlaceMark(7, 7));
    const pole before = board;
    for (const std::int32_t winner : {Nought, Cross}) {
        // The cell 3,3 is free and there is no five, so the winner passed in is the one reason to
        // refuse.
        QVERIFY(!board.PlaceMark(3, 3, winner));
        QCOMPARE(board.MoveCount, before.MoveCount);
        QCOMPARE(board.LastX, before.LastX);
        QCOMPARE(board.CurrentMark, before.CurrentMark);
        QVERIFY(board.Cells == before.Cells);
    }
    // A winner of 0 lifts just that one refusal: a taken cell and a cell off the board are still
    // turned down.
    QVERIFY(!board.PlaceMark(7, 7, 0));
    QVERIFY(!board.PlaceMark(26, 1, 0));
    QVERIFY(board.PlaceMark(3, 3, 0));
    // The second mark accepted on this board is a nought, so the refusals before it used up no
    // turn.
    QCOMPARE(board.CellAt(3, 3), Nought);
    QCOMPARE(board.MoveCount, 2);
}

QTEST_GUILESS_MAIN(TestPole)
#include "tst_pole.moc"
