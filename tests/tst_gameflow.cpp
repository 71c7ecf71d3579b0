// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "app/unit1.h"
#include "link/link.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/connection.h"
#include "platform/sockets/serversocket.h"
#include "platform/widgets/boardimage.h"
#include "platform/widgets/linelist.h"
#include "support/boardpress.h"
#include "support/controls.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"
#include "support/paintcounter.h"
#include "support/plainsockets.h"
#include "support/rawpeer.h"
#include "support/tilemaps.h"

namespace {

using Cell = QPoint;
using Cells = QList<Cell>;

const QString CrossesWin = QStringLiteral("Победили КРЕСТИКИ");
const QString NoughtsWin = QStringLiteral("Победили НОЛИКИ");
// The quotes hold the digits the program tried to read. {NEW} and {x,1} give it none, so they are
// empty; {2147483648,1} puts its number there.
const QString NoDigits = QStringLiteral("'' is not a valid integer value.");

BoardImage* Image1(const TForm1& form) {
    return Control<BoardImage>(form, "Image1");
}

QString Label6(const TForm1& form) {
    return Control<QLabel>(form, "Label6")->text();
}

void PressCell(const TForm1& form, Cell cell) {
    PressAt(Image1(form), CellMiddle(cell));
}

// The same text serves as the message on the wire and as the entry in the move list, so the tests
// use it for sending and for comparing.
QString Move(Cell cell) {
    return QStringLiteral("{%1,%2}").arg(cell.x()).arg(cell.y());
}

// Every mark on a board as "x,y X" or "x,y O", column by column, for readable comparisons.
QStringList Marks(const pole& board) {
    // Cells count from 1 to BoardSize on both axes. The order follows the board, not the play: a
    // cross at 1,2 and a nought at 2,1 give "1,2 X", "2,1 O" whichever came first.
    QStringList marks;
    for (int x = 1; x <= BoardSize; ++x)
        for (int y = 1; y <= BoardSize; ++y)
            if (const Mark mark = board.CellAt(x, y); mark != Empty)
                marks << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(mark == Cross ? 'X' : 'O');
    return marks;
}

// The picture a player sees, drawn from the board independently of the program.
bool ShowsItsBoard(TForm1& form) {
    // The cells and the last move both go into the expected picture, so a stale last-move mark
    // fails the comparison as surely as a wrong cell.
    const pole& board = form.Board;
    return Image1(form)->picture() == ExpectedBoard(board.Cells, board.LastX, board.LastY);
}

// Waits for `count` bytes, then a moment longer, so that anything sent after them shows too.
QByteArray ReadFrom(QTcpSocket& socket, qsizetype count) {
    QByteArray got;
    // A shortfall shows in what is returned.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // readAll() empties the socket, so the pieces are added up across polls until there
            // are enough.
            got += socket.readAll();
            return got.size() >= count;
        },
        5000));
    QTest::qWait(50);
    return got + socket.readAll();
}

// Holds message boxes open and calls `step` every few milliseconds from inside the event loop of
// the open box until it returns true; then lets the box close. `trigger` makes the box open.
// False when `step` never got there in the time allowed: the box is let go all the same, so no
// test is left hanging.
bool WhileBoxOpen(ModalWatcher& watcher, const std::function<void()>& trigger,
                  const std::function<bool()>& step, int patienceMs = 5000) {
    // Set before the trigger runs, so that the box is held from the moment it opens.
    watcher.holdMessageBoxes(true);
    bool done = false;
    const QDeadlineTimer deadline(patienceMs);
    QTimer ticker;
    // The timer does the work because trigger() may not return while the box is open: a winning
    // press sits in the box's own event loop, and timeouts are still delivered there.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks before the box opens are passed over, and so are those after success, so `step` is
        // not run again once it has returned true.
        if (done || !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            return;
        done = step();
        // Letting go here is what ends the box's loop, and with it a trigger() that is waiting
        // inside it.
        if (done || deadline.hasExpired())
            watcher.holdMessageBoxes(false);
    });
    // Started before the trigger, since a trigger that blocks would leave no later chance to start
    // it.
    ticker.start(5);
    trigger();
    // A trigger that merely sends bytes returns before the box exists, so the opening, the steps
    // and the closing all happen in this wait. The ten extra seconds leave room for boxes to close
    // after the deadline.
    const bool closed = QTest::qWaitFor(
        [&] { return (done || deadline.hasExpired()) && !QApplication::activeModalWidget(); },
        patienceMs + 10000);
    // Covers the case where no box opened and the timer therefore had no chance to let go; later
    // boxes must not stay held.
    watcher.holdMessageBoxes(false);
    return done && closed;
}

// How a peer leaves, and what the window is doing when it does.
enum class Ending { Stays, Closes, Resets };
// BoxOpen sends everything behind a first malformed move whose box is held; Flood swaps the short
// script for ten thousand chat lines.
enum class During { Nothing, BoxOpen, Flood };

// What a window shows once a peer's bytes have all been handled.
struct Shown {
    QStringList moves;
    QStringList chat;
    QStringList marks;
    // Defaulted, so a field added to the struct is compared without further work; toString() has
    // to be extended by hand.
    bool operator==(const Shown&) const = default;
};

Shown ShownBy(const TForm1& form) {
    return {MoveList(form), ChatLines(form), Marks(form.Board)};
}

// QCOMPARE finds this by argument type and prints it on failure. The lists are cut to their last
// four entries, as a flood leaves thousands of lines.
char* toString(const Shown& shown) {
    const auto tail = [](const QStringList& lines) {
        // The max() keeps the start from going below zero: ten lines start at 6, three lines start
        // at 0 and are shown whole.
        return lines.mid(std::max<qsizetype>(0, lines.size() - 4)).join(u" | ");
    };
    return QTest::toString(QStringLiteral("%1 moves (..%2), %3 chat lines (..%4), marks %5")
                               .arg(shown.moves.size())
                               .arg(tail(shown.moves))
                               .arg(shown.chat.size())
                               .arg(tail(shown.chat))
                               .arg(shown.marks.join(u' ')));
}

QString OpenBoxText() {
    // Yields the topmost modal box alone; an empty result means that the active modal widget, if
    // there is one, is no message box.
    const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box ? box->text() : QString();
}

// How many boxes showing `text` are open now.
int OpenBoxes(const QString& text) {
    int open = 0;
    // Walks all top-level windows instead of asking for the active modal one, because a box hidden
    // beneath another must be counted too.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (const auto* box = qobject_cast<const QMessageBox*>(widget))
            open += box->isVisible() && box->text() == text ? 1 : 0;
    return open;
}

// What a peer repeats while the box it opened is still open.
enum class Storm { MovesOnDecidedBoard, SameMalformedMove };

} // namespace

// These let the enums stand in QTest data columns and be fetched by their own type.
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(During)
Q_DECLARE_METATYPE(Storm)

class TestGameFlow : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init() and cleanup() around each data row as well as each test, so no row sees
    // the window or the boxes of the one before.
    void init();
    void cleanup();

    void wholeGame_data();
    void wholeGame();
    void resendAfterPeersMove_data();
    void resendAfterPeersMove();
    void received_data();
    void received();
    void moveSplitOverReads_data();
    void moveSplitOverReads();
    void loserSeesFiveWhileBoxOpen();
    void winningMoveLeavesBeforeBox();
    void textHandledWhileWinnerBoxOpen();
    void textsKeepOrderPastOpenBox();
    void moveWithoutPeer_data();
    void moveWithoutPeer();
    void bytesSent_data();
    void bytesSent();
    void floodHandledWholeAndInOrder();
    void messagesOfOneTurnShowInOnePaint();
    void receivedMoveRepaintsWhatItChanged();
    void endComesAfterEveryMessage_data();
    void endComesAfterEveryMessage();
    void repeatsOpenOneBox_data();
    void repeatsOpenOneBox();
    void differentFaultsWaitTheirTurn();

private:
    // A window with a plain socket connected to it, which the window has accepted.
    bool connectPeer();
    // Our crosses on row 1 came from the peer, our noughts are on row 2: the peer's next move at
    // 5,1 wins.
    void fourCrossesReceived();

    // Declared in this order so that plain destruction runs as cleanup() does: peer, then form,
    // then watcher.
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<RawPeer> peer;
};

void TestGameFlow::init() {
    watcher = std::make_unique<ModalWatcher>();
}

void TestGameFlow::cleanup() {
    // The watcher goes last, so it is still there should a box open while the peer or the window
    // is going.
    peer.reset();
    form.reset();
    watcher.reset();
}

// Returns false when either end fails to link up, and the callers check that before they touch the
// server's connection. The window and the peer stay in the fields for the test to use and
// cleanup() to drop.
bool TestGameFlow::connectPeer() {
    form = TestWindow();
    form->show();
    peer = std::make_unique<RawPeer>();
    // The peer's own connect can finish before the window has dealt with the newcomer; IsServer
    // turning true is the sign that it has.
    return peer->connectTo(*form) && QTest::qWaitFor([this] { return form->IsServer; }, 5000);
}

// The crosses go straight into the window's message handler, without the socket, so nothing has to
// be waited for. The noughts are real presses and switch the board off until the next cross comes
// in.
void TestGameFlow::fourCrossesReceived() {
    for (int x = 1; x <= 4; ++x) {
        form->HandleReceivedMessage(Move({x, 1}).toLatin1());
        PressCell(*form, {x, 2});
    }
    // Four moves from each side make 8, and the nought pressed last leaves the board disabled: it
    // is the peer's turn.
    QCOMPARE(form->Board.MoveCount, 8);
    QVERIFY(!Image1(*form)->isEnabled());
}

void TestGameFlow::wholeGame_data() {
    QTest::addColumn<bool>("connectingStarts");
    // The two lists hold one player's moves each; the test interleaves them. The winning cell has
    // to be the last of the merged moves, because the winner's text is expected after that move
    // and no earlier.
    QTest::addColumn<Cells>("crosses");
    QTest::addColumn<Cells>("noughts");
    QTest::addColumn<QString>("winner");
    QTest::addColumn<bool>("newGameFromConnecting");

    QTest::newRow("connecting side starts, crosses win in a row, loser starts anew")
        << true << Cells{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}
        << Cells{{10, 11}, {11, 11}, {12, 11}, {13, 11}} << CrossesWin << false;
    // The crosses are scattered so that they make no five, and the tenth move, the nought at 9,9,
    // completes 5,5 to 9,9.
    QTest::newRow("accepting side starts, noughts win on a diagonal, loser starts anew")
        << false << Cells{{1, 1}, {20, 1}, {1, 20}, {20, 20}, {12, 3}}
        << Cells{{5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}} << NoughtsWin << true;
    QTest::newRow("accepting side starts, crosses win in a column, winner starts anew")
        << false << Cells{{2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}
        << Cells{{3, 3}, {3, 4}, {3, 5}, {3, 6}} << CrossesWin << false;
}

void TestGameFlow::wholeGame() {
    QFETCH(bool, connectingStarts);
    QFETCH(Cells, crosses);
    QFETCH(Cells, noughts);
    QFETCH(QString, winner);
    QFETCH(bool, newGameFromConnecting);

    const LinkedWindows windows(*watcher);
    QVERIFY(windows.linked());
    windows.connecting->show();
    windows.accepting->show();
    // Who starts is independent of who connected: the first player has crosses on either end of
    // the link.
    TForm1& first = connectingStarts ? *windows.connecting : *windows.accepting;
    TForm1& second = connectingStarts ? *windows.accepting : *windows.connecting;

    // Crosses and noughts in turn, the first player's crosses first.
    Cells moves;
    // The loop runs to the longer list. Five crosses and four noughts give nine moves, X O X O and
    // so on, ending with the winning cross.
    for (qsizetype i = 0; i < crosses.size() || i < noughts.size(); ++i) {
        if (i < crosses.size())
            moves << crosses.at(i);
        if (i < noughts.size())
            moves << noughts.at(i);
    }
    // A window that has just opened already has "{new}" in its move list, so the expected list
    // starts with it.
    QStringList list{"{new}"};
    QStringList marks;
    for (qsizetype i = 0; i < moves.size(); ++i) {
        TForm1& mover = i % 2 == 0 ? first : second;
        TForm1& other = i % 2 == 0 ? second : first;
        const Cell cell = moves.at(i);
        const bool last = i == moves.size() - 1;
        PressCell(mover, cell);
        list << Move(cell);
        marks << QStringLiteral("%1,%2 %3").arg(cell.x()).arg(cell.y()).arg(i % 2 == 0 ? 'X' : 'O');
        // Sorted as text on both sides, because play order and board order differ, and as text
        // "10,10" comes before "2,3".
        marks.sort();
        // The press has already been through the winner's box when it returns, so the mover's text
        // is there at once. The other side's box is awaited after the loop.
        QCOMPARE(watcher->texts(), last ? QStringList{winner} : QStringList{});

        // This is the step that waits for the network. Once the other side has listed the move,
        // the checks below need no waiting of their own.
        QTRY_COMPARE(MoveList(other), list);
        QCOMPARE(MoveList(mover), list);
        QVERIFY(mover.Board.Cells == other.Board.Cells);
        QStringList seen = Marks(other.Board);
        seen.sort();
        QCOMPARE(seen, marks);
        QCOMPARE(Label6(mover), QString::number(i + 1));
        QCOMPARE(Label6(other), QString::number(i + 1));
        // Whose turn it is shows in the enabled state: a press disables the mover's board, and the
        // arriving move enables the other. This holds for the winning move too.
        QVERIFY(!Image1(mover)->isEnabled());
        QVERIFY(Image1(other)->isEnabled());
        QVERIFY(ShowsItsBoard(mover));
        QVERIFY(ShowsItsBoard(other));
    }
    QTRY_COMPARE(watcher->texts(), (QStringList{winner, winner}));

    // The loser's board stays open, but a press only repeats the news.
    TForm1& loser = moves.size() % 2 == 0 ? first : second;
    // Cell 25,1 is free in all the rows, so the press is turned down because the game is decided
    // and not because the cell is taken.
    PressCell(loser, {25, 1});
    QCOMPARE(watcher->texts(), (QStringList{winner, winner, winner}));
    QCOMPARE(MoveList(loser), list);
    QCOMPARE(loser.Board.MoveCount, std::int32_t(moves.size()));

    TForm1& starter = newGameFromConnecting ? *windows.connecting : *windows.accepting;
    TForm1& follower = newGameFromConnecting ? *windows.accepting : *windows.connecting;
    Control<QPushButton>(starter, "Button1")->click();
    QTRY_COMPARE(MoveList(follower), QStringList{"{new}"});
    for (TForm1* side : {&starter, &follower}) {
        QCOMPARE(MoveList(*side), QStringList{"{new}"});
        // After a new game the counter is blank, not "0".
        QCOMPARE(Label6(*side), QString());
        QCOMPARE(Marks(side->Board), QStringList{});
        QVERIFY(Image1(*side)->isEnabled());
        QVERIFY(ShowsItsBoard(*side));
    }

    // Either player may open the new game, and it opens with a cross on both boards.
    PressCell(follower, {13, 13});
    // The side that did not ask for the new game presses first here, and its mark must still be a
    // cross.
    QTRY_COMPARE(Marks(starter.Board), QStringList{"13,13 X"});
    QCOMPARE(Marks(follower.Board), QStringList{"13,13 X"});
    QVERIFY(!Image1(follower)->isEnabled());
    QVERIFY(Image1(starter)->isEnabled());
    // Two boxes from the winning move and one from the loser's extra press; the new game adds
    // none.
    QCOMPARE(watcher->boxes.size(), 3);
    QCOMPARE(ChatLines(first), QStringList{});
    QCOMPARE(ChatLines(second), QStringList{});
}

void TestGameFlow::resendAfterPeersMove_data() {
    QTest::addColumn<bool>("connectingResends");
    QTest::newRow("accepting side resends") << false;
    QTest::newRow("connecting side resends") << true;
}

void TestGameFlow::resendAfterPeersMove() {
    QFETCH(bool, connectingResends);
    const LinkedWindows windows(*watcher);
    QVERIFY(windows.linked());
    TForm1& resender = connectingResends ? *windows.connecting : *windows.accepting;
    TForm1& mover = connectingResends ? *windows.accepting : *windows.connecting;

    PressCell(mover, {3, 3});
    QTRY_COMPARE(MoveList(resender), (QStringList{"{new}", "{3,3}"}));
    QVERIFY(!Image1(mover)->isEnabled());

    Control<QPushButton>(resender, "Button16")->click();
    // The mover gets its own move back: listed, refused, and its board opens again.
    QTRY_COMPARE(MoveList(mover), (QStringList{"{new}", "{3,3}", "{3,3}"}));
    // A refused move hands the turn back to a window that was waiting. That is what a resend
    // achieves: both boards are open now, although just one move has been made.
    QVERIFY(Image1(mover)->isEnabled());
    QCOMPARE(Marks(mover.Board), QStringList{"3,3 X"});
    QCOMPARE(Label6(mover), QStringLiteral("1"));
    QVERIFY(ShowsItsBoard(mover));
    // The resend leaves the resending side as it was.
    QCOMPARE(MoveList(resender), (QStringList{"{new}", "{3,3}"}));
    QCOMPARE(Marks(resender.Board), QStringList{"3,3 X"});
    QVERIFY(Image1(resender)->isEnabled());
    QVERIFY(watcher->boxes.isEmpty());
}

void TestGameFlow::received_data() {
    QTest::addColumn<Cell>("pressFirst"); // (0, 0): no local move first
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QStringList>("chat");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QString>("label6");
    // Whether the board takes presses once all the bytes are handled.
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("boxes");

    // A default QPoint is (0,0) and null. Cells start at 1, so it cannot be mistaken for a real
    // first move.
    const Cell none;
    // {new} wipes the local move at 1,1 from the list and the board, so 5,6 is move 1 and gets a
    // cross.
    QTest::newRow("new game then move")
        << Cell{1, 1} << QByteArray("{new}{5,6}") << QStringList{"{new}", "{5,6}"} << QStringList{}
        << QStringList{"5,6 X"} << "1" << true << QStringList{};
    // Both moves come from the same peer, yet the second is a nought: the mark follows the number
    // of moves made, not the sender.
    QTest::newRow("two moves") << none << QByteArray("{3,4}{5,6}")
                               << QStringList{"{new}", "{3,4}", "{5,6}"} << QStringList{}
                               << QStringList{"3,4 X", "5,6 O"} << "2" << true << QStringList{};
    QTest::newRow("chat line then move")
        << none << QByteArray("Guest: hi{3,4}") << QStringList{"{new}", "{3,4}"}
        << QStringList{"Guest: hi"} << QStringList{"3,4 X"} << "1" << true << QStringList{};
    QTest::newRow("move then chat line")
        << none << QByteArray("{3,4}Guest: yes, ok") << QStringList{"{new}", "{3,4}"}
        << QStringList{"Guest: yes, ok"} << QStringList{"3,4 X"} << "1" << true << QStringList{};
    QTest::newRow("chat line in the code page")
        << none << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2") << QStringList{"{new}"}
        << QStringList{"Привет"} << QStringList{} << "" << true << QStringList{};
    // Only the lower-case spelling starts a game. {NEW} is listed like a move, clears nothing and
    // raises an error box, and the move behind it is still played.
    QTest::newRow("upper-case new game, then move")
        << none << QByteArray("{NEW}{3,4}") << QStringList{"{new}", "{NEW}", "{3,4}"}
        << QStringList{} << QStringList{"3,4 X"} << "1" << true << QStringList{NoDigits};
    // A move that cannot be read leaves the waiting board shut, unlike {0,0} in the last row,
    // which reads well, is refused and opens the board.
    QTest::newRow("malformed while waiting")
        << Cell{1, 1} << QByteArray("{NEW}") << QStringList{"{new}", "{1,1}", "{NEW}"}
        << QStringList{} << QStringList{"1,1 X"} << "1" << false << QStringList{NoDigits};
    // 2147483648 is one more than a signed 32-bit integer can hold, so the text has digits and
    // still fails to convert. The chat line behind it must not be lost.
    QTest::newRow("number too big while waiting, then chat line")
        << Cell{1, 1} << QByteArray("{2147483648,1}Guest: hi")
        << QStringList{"{new}", "{1,1}", "{2147483648,1}"} << QStringList{"Guest: hi"}
        << QStringList{"1,1 X"} << "1" << false
        << QStringList{"'2147483648' is not a valid integer value."};
    QTest::newRow("off the board while waiting")
        << Cell{1, 1} << QByteArray("{0,0}") << QStringList{"{new}", "{1,1}", "{0,0}"}
        << QStringList{} << QStringList{"1,1 X"} << "1" << true << QStringList{};
}

void TestGameFlow::received() {
    QFETCH(Cell, pressFirst);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, moves);
    QFETCH(QStringList, chat);
    QFETCH(QStringList, marks);
    QFETCH(QString, label6);
    QFETCH(bool, enabled);
    QFETCH(QStringList, boxes);

    QVERIFY(connectPeer());
    if (!pressFirst.isNull())
        PressCell(*form, pressFirst);
    peer->send(bytes);
    QTRY_COMPARE(MoveList(*form), moves);
    QTRY_COMPARE(ChatLines(*form), chat);
    QTRY_COMPARE(watcher->texts(), boxes);
    for (const ModalWatcher::Box& box : std::as_const(watcher->boxes))
        QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(Marks(form->Board), marks);
    QCOMPARE(Label6(*form), label6);
    QCOMPARE(Image1(*form)->isEnabled(), enabled);
    QVERIFY(ShowsItsBoard(*form));
    QCOMPARE(form->link()->acceptedConnection(0)->unhandled(), QByteArray());
}

void TestGameFlow::moveSplitOverReads_data() {
    QTest::addColumn<QByteArrayList>("reads");
    // One entry shorter than "reads", as the last read completes the move and leaves nothing
    // waiting.
    QTest::addColumn<QByteArrayList>("waiting"); // after each read but the last
    QTest::addColumn<QStringList>("chat");
    QTest::newRow("after the x") << QByteArrayList{"{12", ",13}"} << QByteArrayList{"{12"}
                                 << QStringList{};
    QTest::newRow("in three reads")
        << QByteArrayList{"{", "12,1", "3}"} << QByteArrayList{"{", "{12,1"} << QStringList{};
    // The chat text in front is handled straight away; what waits begins at the opening brace.
    QTest::newRow("behind a chat line") << QByteArrayList{"Guest: hi{12", ",13}"}
                                        << QByteArrayList{"{12"} << QStringList{"Guest: hi"};
}

void TestGameFlow::moveSplitOverReads() {
    QFETCH(QByteArrayList, reads);
    QFETCH(QByteArrayList, waiting);
    QFETCH(QStringList, chat);

    QVERIFY(connectPeer());
    Connection* const connection = form->link()->acceptedConnection(0);
    for (qsizetype i = 0; i + 1 < reads.size(); ++i) {
        peer->send(reads.at(i));
        // The start of the move waits, untouched, for the rest.
        QTRY_COMPARE(connection->unhandled(), waiting.at(i));
        QCOMPARE(MoveList(*form), QStringList{"{new}"});
        QCOMPARE(form->Board.MoveCount, 0);
        QVERIFY(watcher->boxes.isEmpty());
    }
    QCOMPARE(ChatLines(*form), chat);
    peer->send(reads.last());
    QTRY_COMPARE(MoveList(*form), (QStringList{"{new}", "{12,13}"}));
    QCOMPARE(Marks(form->Board), QStringList{"12,13 X"});
    QCOMPARE(ChatLines(*form), chat);
    QCOMPARE(connection->unhandled(), QByteArray());
    QVERIFY(watcher->boxes.isEmpty());
}

void TestGameFlow::loserSeesFiveWhileBoxOpen() {
    QVERIFY(connectPeer());
    fourCrossesReceived();

    QString shown;
    QList<int> tiles;
    // Starts as true so that the check below fails if the step is not reached while the box is
    // open.
    bool enabledWhileOpen = true;
    const bool held = WhileBoxOpen(
        *watcher, [&] { peer->send("{5,1}"); },
        [&] {
            shown = OpenBoxText();
            for (int x = 1; x <= 5; ++x)
                tiles << TileAt(Image1(*form)->picture(), x, 1);
            // Read inside the step because the state changes once the box closes: the board is
            // disabled here and enabled again afterwards.
            enabledWhileOpen = Image1(*form)->isEnabled();
            return true;
        });
    QVERIFY(held);
    QCOMPARE(shown, CrossesWin);
    // Four crosses and the red winning one, drawn before the box opened.
    QCOMPARE(tiles, (QList<int>{2, 2, 2, 2, 4}));
    QVERIFY(!enabledWhileOpen);

    QCOMPARE(watcher->texts(), QStringList{CrossesWin});
    QVERIFY(Image1(*form)->isEnabled());
    QVERIFY(ShowsItsBoard(*form));
    QCOMPARE(MoveList(*form).last(), QStringLiteral("{5,1}"));
}

void TestGameFlow::winningMoveLeavesBeforeBox() {
    QVERIFY(connectPeer());
    // Our crosses on row 1, the peer's noughts on row 2: our press at 5,1 wins.
    for (int x = 1; x <= 4; ++x) {
        PressCell(*form, {x, 1});
        form->HandleReceivedMessage(Move({x, 2}).toLatin1());
    }
    // Four messages of five bytes make the 20. Taking stock here shows that the later {5,1} is the
    // one new message.
    QCOMPARE(peer->receive(20), QByteArray("{1,1}{2,1}{3,1}{4,1}"));

    QString shown;
    QStringList listedWhileOpen;
    const bool arrived = WhileBoxOpen(
        *watcher,
        [&] {
            PressCell(*form, {5, 1});
        },
        [&] {
            // Returning false keeps the box open and polls again. If the move were sent after the
            // box, this would stay false until the deadline and the helper would report failure.
            if (!peer->receivedSoFar().endsWith("{5,1}"))
                return false;
            shown = OpenBoxText();
            listedWhileOpen = MoveList(*form);
            return true;
        });
    QVERIFY2(arrived, "the winning move waited for the winner's box to close");
    QCOMPARE(shown, CrossesWin);
    QCOMPARE(listedWhileOpen.last(), QStringLiteral("{5,1}"));
    // Sent once, and listed once.
    QCOMPARE(peer->receivedSoFar(), QByteArray("{1,1}{2,1}{3,1}{4,1}{5,1}"));
    QCOMPARE(MoveList(*form).count(QStringLiteral("{5,1}")), 1);
    QCOMPARE(watcher->texts(), QStringList{CrossesWin});
    // The winner moved last, so this board stays shut after the box has closed.
    QVERIFY(!Image1(*form)->isEnabled());
}

void TestGameFlow::textHandledWhileWinnerBoxOpen() {
    QVERIFY(connectPeer());
    fourCrossesReceived();

    bool newGameSent = false;
    QString shown;
    QStringList movesWhileOpen;
    bool clearPictureWhileOpen = false;
    const bool handled = WhileBoxOpen(
        *watcher, [&] { peer->send("{5,1}"); },
        [&] {
            // exchange() gives the old value, so the first tick notes the text and sends {new}
            // once, and later ticks go on to the check below.
            if (!std::exchange(newGameSent, true)) {
                shown = OpenBoxText();
                peer->send("{new}");
                return false;
            }
            // Eight moves had been made before the winning one, so a count of zero proves that
            // {new} was handled while the box was still open.
            if (form->Board.MoveCount != 0)
                return false;
            movesWhileOpen = MoveList(*form);
            clearPictureWhileOpen = ShowsItsBoard(*form);
            return true;
        });
    QCOMPARE(shown, CrossesWin);
    QVERIFY2(handled, "the new game waited for the winner box to close");
    QCOMPARE(movesWhileOpen, QStringList{"{new}"});
    QVERIFY(clearPictureWhileOpen);

    // The interrupted receive goes on after the box: the board opens and is drawn empty.
    QCOMPARE(watcher->texts(), QStringList{CrossesWin});
    QCOMPARE(MoveList(*form), QStringList{"{new}"});
    QCOMPARE(Marks(form->Board), QStringList{});
    QCOMPARE(Label6(*form), QString());
    QVERIFY(Image1(*form)->isEnabled());
    QVERIFY(ShowsItsBoard(*form));
}

void TestGameFlow::textsKeepOrderPastOpenBox() {
    QVERIFY(connectPeer());
    // The error box of the first message opens with the move behind it still unhandled; the new
    // game arriving meanwhile comes after that move.
    bool newGameSent = false;
    const bool handled = WhileBoxOpen(
        *watcher, [&] { peer->send("{NEW}{3,3}"); },
        [&] {
            if (!std::exchange(newGameSent, true)) {
                peer->send("{new}");
                return false;
            }
            // The list held {new} and {NEW} when the box opened. It is {new} alone once the later
            // new game has cleared it, and it would still end in {3,3} if the game had overtaken
            // that move.
            return MoveList(*form) == QStringList{"{new}"};
        });
    QVERIFY2(handled, "the new game waited for the error box to close");
    QCOMPARE(watcher->texts(), QStringList{NoDigits});
    QCOMPARE(MoveList(*form), QStringList{"{new}"});
    QCOMPARE(Marks(form->Board), QStringList{});
    QVERIFY(Image1(*form)->isEnabled());
    QVERIFY(ShowsItsBoard(*form));
}

void TestGameFlow::moveWithoutPeer_data() {
    QTest::addColumn<bool>("peerLeft");
    QTest::newRow("never connected") << false;
    QTest::newRow("peer has left") << true;
}

void TestGameFlow::moveWithoutPeer() {
    QFETCH(bool, peerLeft);
    if (peerLeft) {
        QVERIFY(connectPeer());
        peer->socket.disconnectFromHost();
        QTRY_COMPARE(form->link()->acceptedCount(), 0);
    } else {
        form = TestWindow();
        form->show();
    }
    QVERIFY(!form->link()->calling());

    PressCell(*form, {7, 8});
    QCOMPARE(Marks(form->Board), QStringList{"7,8 X"});
    QVERIFY(!Image1(*form)->isEnabled());
    QCOMPARE(MoveList(*form), (QStringList{"{new}", "{7,8}"}));
    QVERIFY(ShowsItsBoard(*form));
    // Only a new game opens the board again.
    Control<QPushButton>(*form, "Button1")->click();
    QVERIFY(Image1(*form)->isEnabled());
    QCOMPARE(MoveList(*form), QStringList{"{new}"});
    QTest::qWait(50);
    QVERIFY(watcher->boxes.isEmpty());
    QVERIFY(!form->link()->calling());
}

void TestGameFlow::bytesSent_data() {
    QTest::addColumn<bool>("outgoing"); // the window connected out, or accepted the peer
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("bytes");

    // The same steps must put the same bytes on the wire whichever side opened the connection.
    for (const bool outgoing : {false, true}) {
        const auto row = [outgoing](const char* name, const QStringList& steps, const char* bytes) {
            QTest::addRow("%s, %s", outgoing ? "connected out" : "accepted", name)
                << outgoing << steps << QByteArray(bytes);
        };
        row("new game", {"new"}, "{new}");
        row("move", {"press 3,14"}, "{3,14}");
        row("move in the last cell", {"press 25,25"}, "{25,25}");
        // On an untouched board there is no last move, and the resend then carries zeros, which
        // are off the board.
        row("resend with no mark", {"resend"}, "{0,0}");
        row("resend after own move", {"press 3,14", "resend"}, "{3,14}{3,14}");
        // What is resent is the last move on the board, whoever made it, so the peer gets its own
        // {9,9} back.
        row("resend after peer's move", {"hear {9,9}", "resend"}, "{9,9}");
        row("new game, move, new game", {"new", "press 1,1", "new"}, "{new}{1,1}{new}");
    }
}

void TestGameFlow::bytesSent() {
    QFETCH(bool, outgoing);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, bytes);

    QTcpServer listener;
    QTcpSocket* wire = nullptr;
    if (outgoing) {
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        form = TestWindow();
        form->show();
        PressConnect(*form, *watcher, QStringLiteral("127.0.0.1"), listener.serverPort());
        QTRY_VERIFY(listener.hasPendingConnections());
        wire = listener.nextPendingConnection();
        QTRY_VERIFY(form->link()->calling());
    } else {
        QVERIFY(connectPeer());
        wire = &peer->socket;
    }

    for (const QString& step : steps) {
        const QString argument = step.section(u' ', 1);
        if (step == u"new") {
            Control<QPushButton>(*form, "Button1")->click();
        } else if (step == u"resend") {
            Control<QPushButton>(*form, "Button16")->click();
        } else if (step.startsWith(u"press ")) {
            PressCell(*form,
                      {argument.section(u',', 0, 0).toInt(), argument.section(u',', 1).toInt()});
        } else if (step.startsWith(u"hear ")) {
            wire->write(argument.toLatin1());
            QTRY_COMPARE(MoveList(*form).last(), argument);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    // Nothing went out on connecting either: only the steps' messages, with nothing added.
    QCOMPARE(ReadFrom(*wire, bytes.size()), bytes);
    QVERIFY(watcher->boxes.isEmpty());
}

void TestGameFlow::floodHandledWholeAndInOrder() {
    // More than one turn of the event loop can take: the rest must wait in the queue, in order.
    QVERIFY(connectPeer());
    constexpr int lines = 5000;
    QByteArray flood;
    QStringList chat;
    QStringList moves{QStringLiteral("{new}")};
    // Moves 1, 26 and 100 fall on 1,1, 1,2 and 25,4. Marks alternate along rows and, as 25 is odd,
    // down columns. Diagonal neighbours can match, but four rows leave no room for five.
    for (int i = 1; i <= lines; ++i) {
        // The first hundred fill rows 1 to 4 with no five among them; the rest are refused.
        const QString move =
            i <= 100 ? QStringLiteral("{%1,%2}").arg((i - 1) % 25 + 1).arg((i - 1) / 25 + 1)
                     : QStringLiteral("{0,0}");
        // A move inside chat text ends the line only when another follows it: a refused one.
        const QString refused = QStringLiteral("{0,0}");
        chat << QStringLiteral("line %1").arg(i);
        moves << move << refused;
        flood += chat.last().toLatin1() + move.toLatin1() + refused.toLatin1();
    }
    peer->send(flood);
    QTRY_COMPARE_WITH_TIMEOUT(ChatLines(*form).size(), lines, 60000);
    QCOMPARE(ChatLines(*form), chat);
    QTRY_COMPARE(MoveList(*form), moves);
    // The {0,0} moves are listed but refused, so they add nothing to the count and, as the next
    // check shows, open no box.
    QCOMPARE(form->Board.MoveCount, 100);
    QVERIFY(watcher->boxes.isEmpty());
}

void TestGameFlow::messagesOfOneTurnShowInOnePaint() {
    // Handled with no turn of the event loop between them, as a flood's messages are: no move
    // waits for a paint of its own, and the one paint after them shows them all.
    form = TestWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    BoardImage* const board = Image1(*form);
    QTRY_VERIFY(!board->grab().isNull());
    const auto* counter = new PaintCounter(board);
    constexpr int moves = 60;
    Cells cells;
    for (int i = 0; i < moves; ++i) {
        cells << Cell(i % 25 + 1, i / 25 + 1);
        form->HandleReceivedMessage(Move(cells.last()).toLatin1());
    }
    QCOMPARE(form->Board.MoveCount, moves);
    QTRY_VERIFY(counter->paints > 0);
    QCOMPARE(counter->paints, 1);
    for (const Cell cell : cells)
        QVERIFY2(counter->painted.contains(CellMiddle(cell)), qPrintable(Move(cell)));
    QVERIFY(ShowsItsBoard(*form));
}

void TestGameFlow::receivedMoveRepaintsWhatItChanged() {
    // Under a stream of moves every widget painted counts: a received move repaints its cell and
    // the one it takes the red from, the new line of the move list and the counter, nothing else.
    form = TestWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->HandleReceivedMessage(Move(Cell(3, 3)).toLatin1());
    PressCell(*form, Cell(4, 4));
    QCOMPARE(form->Board.MoveCount, 2);
    QTRY_VERIFY(ShowsItsBoard(*form));
    QTest::qWait(50);
    QList<std::pair<QWidget*, const PaintCounter*>> counters;
    for (QWidget* widget : form->findChildren<QWidget*>())
        counters.append({widget, new PaintCounter(widget)});
    const auto* label6 = Control<QLabel>(*form, "Label6");
    const QWidget* moveLines = Control<LineList>(*form, "RichEdit1")->viewport();
    form->HandleReceivedMessage(Move(Cell(6, 6)).toLatin1());
    QTRY_VERIFY(std::all_of(counters.begin(), counters.end(), [&](const auto& entry) {
        return entry.first != label6 || entry.second->paints > 0;
    }));
    QTest::qWait(50);
    const QRegion twoCells = QRegion(QRect(CellMiddle(Cell(4, 4)) - QPoint(7, 7), QSize(14, 14))) +
                             QRect(CellMiddle(Cell(6, 6)) - QPoint(7, 7), QSize(14, 14));
    for (const auto& [widget, counter] : counters) {
        const QString what =
            widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className();
        if (widget == label6 || widget == moveLines) {
            QVERIFY2(counter->paints == 1, qPrintable(what));
        } else if (widget == Image1(*form)) {
            QCOMPARE(counter->paints, 1);
            QCOMPARE(twoCells.united(counter->painted), twoCells);
        } else {
            QVERIFY2(counter->paints == 0, qPrintable(what));
        }
    }
    QCOMPARE(Label6(*form), QStringLiteral("3"));
    QVERIFY(ShowsItsBoard(*form));
}

void TestGameFlow::endComesAfterEveryMessage_data() {
    QTest::addColumn<bool>("outgoing"); // the window connected out, or accepted the peer
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<During>("during");
    // Two directions, two endings and three situations make twelve rows.
    for (const bool outgoing : {false, true})
        for (const Ending ending : {Ending::Closes, Ending::Resets})
            for (const During during : {During::Nothing, During::BoxOpen, During::Flood})
                QTest::addRow("%s, peer %s, %s", outgoing ? "connected out" : "accepted",
                              ending == Ending::Closes ? "closes" : "resets",
                              during == During::Nothing   ? "nothing open"
                              : during == During::BoxOpen ? "a box open"
                                                          : "amid a flood")
                    << outgoing << ending << during;
}

// The peer's last words, and its last moves, arrive even when it leaves at once: the window must
// show what it shows for a peer that stays, and hear of the end only after all of it.
void TestGameFlow::endComesAfterEveryMessage() {
    QFETCH(bool, outgoing);
    QFETCH(Ending, ending);
    QFETCH(During, during);

    QByteArray bytes = "{abc}{3,3}Guest: one{4,4}{new}{5,5}Guest: two{6,6}{7,7}bye";
    if (during == During::Flood) {
        bytes.clear();
        for (int i = 1; i <= 10000; ++i)
            // Two new games, so that each line ends there however the reads fall.
            bytes += "line " + QByteArray::number(i) + "{new}{new}";
        bytes += "{8,8}last words";
    }

    const auto play = [&](Ending leaving, Shown& atEnd, QStringList& boxes) -> Shown {
        const auto window = TestWindow();
        window->show();
        QTcpServer listener;
        RawPeer raw;
        QTcpSocket* wire = &raw.socket;
        bool ended = false;
        const auto noteEnd = [&] {
            ended = true;
            atEnd = ShownBy(*window);
        };
        if (outgoing) {
            if (!listener.listen(QHostAddress::LocalHost, 0))
                return {};
            PressConnect(*window, *watcher, QStringLiteral("127.0.0.1"), listener.serverPort());
            if (!QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 5000))
                return {};
            wire = listener.nextPendingConnection();
            if (!QTest::qWaitFor([&] { return window->link()->calling(); }, 5000))
                return {};
            connect(window->link(), &Link::callEnded, this, noteEnd);
        } else {
            if (!raw.connectTo(*window))
                return {};
            // Told as soon as the connection's end is handled.
            connect(window->link(), &Link::changed, this, noteEnd);
        }
        const auto leave = [&] {
            // A reset throws away what has not left the peer yet: that never arrived.
            if (leaving == Ending::Resets && WaitUntilSent(*wire))
                ResetAndClose(*wire);
            else if (leaving == Ending::Closes)
                wire->disconnectFromHost();
        };
        watcher->boxes.clear();
        if (during == During::BoxOpen) {
            // The malformed move's box stays open while the rest and the end arrive.
            const qsizetype first = bytes.indexOf('}') + 1;
            bool sent = false;
            WhileBoxOpen(
                *watcher,
                [&] {
                    wire->write(bytes.left(first));
                    wire->flush();
                },
                [&] {
                    if (!std::exchange(sent, true)) {
                        wire->write(bytes.mid(first));
                        wire->flush();
                        leave();
                    }
                    return leaving == Ending::Stays ? ChatLines(*window).endsWith("bye") : ended;
                });
        } else {
            wire->write(bytes);
            wire->flush();
            leave();
        }
        const QString last = QString::fromLatin1(bytes.mid(bytes.lastIndexOf('}') + 1));
        // A shortfall shows in what is compared below.
        static_cast<void>(QTest::qWaitFor(
            [&] { return leaving == Ending::Stays ? ChatLines(*window).endsWith(last) : ended; },
            60000));
        // Anything still due would show by now.
        QTest::qWait(50);
        // Boxes nested in a held one close first: their order is not the point here.
        boxes = watcher->texts();
        boxes.sort();
        if (leaving != Ending::Stays && !ended)
            boxes << QStringLiteral("the end was never handled");
        if (leaving != Ending::Stays)
            boxes << window->StatusText();
        return ShownBy(*window);
    };

    Shown unused;
    QStringList stayingBoxes;
    Shown expected = play(Ending::Stays, unused, stayingBoxes);
    QVERIFY(!expected.chat.isEmpty());
    // A link that fails is told in the chat, whichever side made it.
    if (ending == Ending::Resets)
        expected.chat << (outgoing ? QStringLiteral("Error connecting to : 127.0.0.1")
                                   : QStringLiteral("Asynchronous socket error 104"));

    Shown atEnd;
    QStringList boxes;
    const Shown shown = play(ending, atEnd, boxes);
    QCOMPARE(shown, expected);
    QCOMPARE(atEnd, expected);
    QStringList expectedBoxes = stayingBoxes;
    expectedBoxes.sort();
    expectedBoxes << QStringLiteral("Listening...");
    QCOMPARE(boxes, expectedBoxes);
}

void TestGameFlow::repeatsOpenOneBox_data() {
    QTest::addColumn<Storm>("storm");
    QTest::addColumn<QString>("text");
    QTest::newRow("1000 moves on a decided board") << Storm::MovesOnDecidedBoard << CrossesWin;
    QTest::newRow("the same malformed move 200 times") << Storm::SameMalformedMove << NoDigits;
}

// The box's nested loop goes on handling what the peer sends: the same box must not open again
// on top of it, while everything else the messages do is done.
void TestGameFlow::repeatsOpenOneBox() {
    QFETCH(Storm, storm);
    QFETCH(QString, text);

    QVERIFY(connectPeer());
    QStringList moves = MoveList(*form);
    if (storm == Storm::MovesOnDecidedBoard) {
        fourCrossesReceived();
        moves = MoveList(*form) << QStringLiteral("{5,1}");
    }
    QByteArray repeats;
    for (int i = 0; i < 1000 && storm == Storm::MovesOnDecidedBoard; ++i) {
        moves << Move({i % 25 + 1, i / 25 % 25 + 3});
        repeats += moves.constLast().toLatin1();
    }
    for (int i = 0; i < 200 && storm == Storm::SameMalformedMove; ++i) {
        moves << QStringLiteral("{x,1}");
        repeats += "{x,1}";
    }
    int mostOpen = 0;
    const bool held = WhileBoxOpen(
        *watcher,
        [&] { peer->send(storm == Storm::MovesOnDecidedBoard ? "{5,1}" + repeats : repeats); },
        [&] {
            mostOpen = std::max(mostOpen, OpenBoxes(text));
            return MoveList(*form).size() == moves.size();
        },
        120000);
    QVERIFY(held);
    QCOMPARE(watcher->texts(), QStringList{text});
    QCOMPARE(mostOpen, 1);
    QCOMPARE(MoveList(*form), moves);
    QVERIFY(ShowsItsBoard(*form));
}

// Thousands of different faults in one burst: each would want a box of its own. None opens inside
// another, a few wait their turn and the rest are dropped, while every message is handled.
void TestGameFlow::differentFaultsWaitTheirTurn() {
    QVERIFY(connectPeer());
    constexpr int Faults = 6000;
    QByteArray storm;
    QStringList moves = MoveList(*form);
    QStringList texts;
    for (qint64 i = 0; i < Faults; ++i) {
        // Starts just above the 32-bit limit, so all 6000 numbers fail to convert. Each is
        // different, so no two boxes share a text and the rule against repeating an open box
        // cannot merge them.
        const QString number = QString::number(2147483648LL + i);
        moves << QStringLiteral("{%1,1}").arg(number);
        storm += moves.constLast().toLatin1();
        texts << QStringLiteral("'%1' is not a valid integer value.").arg(number);
    }
    int mostOpen = 0;
    // Counts boxes whatever their text, unlike OpenBoxes(), because the faults here all differ.
    const auto openBoxes = [] {
        int open = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets())
            open += qobject_cast<const QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
        return open;
    };
    const bool handled = WhileBoxOpen(
        *watcher, [&] { peer->send(storm + "Guest: after"); },
        [&] {
            mostOpen = std::max(mostOpen, openBoxes());
            // The chat line is the last thing in the burst, so seeing it means that the 6000
            // faulty moves before it were handled while the first box was open.
            return ChatLines(*form).endsWith(QStringLiteral("Guest: after"));
        },
        60000);
    QVERIFY2(handled, "the messages behind the first fault waited for its box");
    QCOMPARE(MoveList(*form), moves);
    // The first box, then those that waited, one after another.
    QTRY_COMPARE(watcher->texts(), texts.mid(0, 4));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTest::qWait(50); // another box would open by now
    QCOMPARE(watcher->texts(), texts.mid(0, 4));
    QCOMPARE(mostOpen, 1);

    // After the storm an ordinary move must still be played, and as none of the faulty ones
    // counted, it is a cross.
    peer->send("{5,5}");
    QTRY_COMPARE(Marks(form->Board), QStringList{"5,5 X"});
}

// The tests show real windows and message boxes, so this needs a full QApplication.
QTEST_MAIN(TestGameFlow)
#include "tst_gameflow.moc"
