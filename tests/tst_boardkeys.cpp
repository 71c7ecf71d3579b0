// SPDX-License-Identifier: MIT
// The board by keyboard, and the table a screen reader reads of it.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/unit1.h"
#include "platform/widgets/boardimage.h"
#include "platform/widgets/linelist.h"
#include "support/controls.h"
#include "support/modalwatcher.h"
#include "support/tilemaps.h"

using Keys = QList<int>;

// Plays on the board by key presses and checks the cursor, the moves, the focus and the table
// offered to screen readers. Each test gets a fresh window from init and calls focusBoard, which
// shows the window and brings the focus in by Tab. No connection is made: HandleReceivedMessage
// feeds in the peer's moves as text. The watcher is made before the window and destroyed after it,
// so it is there for any dialog the window opens.
class TestBoardKeys : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cursorKeysAndSpace_data();
    void cursorKeysAndSpace();
    void spaceOnTakenCell();
    void spaceWhileBoardTakesNoPress();
    void cursorKeptBetweenGames();
    void focusBackAfterAnotherWindow();
    void frameOnScreenOnly();
    void cellsReadAsTable();

private:
    // The window shown, the focus brought to the board by Tab from "Повтор хода"; false, the
    // test failed, when it cannot be.
    bool focusBoard();
    BoardImage* board() const { return Control<BoardImage>(*form, "Image1"); }
    QString label() const { return Control<QLabel>(*form, "Label8")->text(); }
    QStringList moves() const { return Control<LineList>(*form, "RichEdit1")->lines(); }
    QAccessibleTableInterface* table() const {
        return QAccessible::queryAccessibleInterface(board())->tableInterface();
    }
    // Takes the board's own numbering, column first and from 1, while cellAt wants the row first
    // and counts from 0: cell (25, 3) is asked for as cellAt(2, 24).
    QString cellName(int x, int y) const {
        return table()->cellAt(y - 1, x - 1)->text(QAccessible::Name);
    }

    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;
};

void TestBoardKeys::init() {
    watcher = std::make_unique<ModalWatcher>();
    form = std::make_unique<TForm1>(0, 0);
}

void TestBoardKeys::cleanup() {
    form.reset();
    watcher.reset();
}

bool TestBoardKeys::focusBoard() {
    form->show();
    // The focus moves only within an active window; without this the waits below would run out.
    if (!QTest::qWaitForWindowActive(form.get()))
        return false;
    // The board has to follow this button in the focus order, or the Tab below lands elsewhere and
    // the result is false.
    QWidget* const before = Control(*form, "Button16");
    before->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == before; }))
        return false;
    QTest::keyClick(before, Qt::Key_Tab);
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == board(); });
}

// Cells run from 1 to 25, with (13, 13) in the middle. Home and End change only x, Page Up and
// Page Down only y, and a step past an edge leaves the cursor where it is.
void TestBoardKeys::cursorKeysAndSpace_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QPoint>("cell");
    QTest::newRow("none: the centre") << Keys{} << QPoint(13, 13);
    QTest::newRow("left") << Keys{Qt::Key_Left} << QPoint(12, 13);
    QTest::newRow("right") << Keys{Qt::Key_Right} << QPoint(14, 13);
    QTest::newRow("up") << Keys{Qt::Key_Up} << QPoint(13, 12);
    QTest::newRow("down, down") << Keys{Qt::Key_Down, Qt::Key_Down} << QPoint(13, 15);
    QTest::newRow("home") << Keys{Qt::Key_Home} << QPoint(1, 13);
    QTest::newRow("end") << Keys{Qt::Key_End} << QPoint(25, 13);
    QTest::newRow("page up") << Keys{Qt::Key_PageUp} << QPoint(13, 1);
    QTest::newRow("page down") << Keys{Qt::Key_PageDown} << QPoint(13, 25);
    QTest::newRow("left at the left edge") << Keys{Qt::Key_Home, Qt::Key_Left} << QPoint(1, 13);
    QTest::newRow("right at the right edge") << Keys{Qt::Key_End, Qt::Key_Right} << QPoint(25, 13);
    QTest::newRow("up at the top") << Keys{Qt::Key_PageUp, Qt::Key_Up} << QPoint(13, 1);
    QTest::newRow("down at the bottom") << Keys{Qt::Key_PageDown, Qt::Key_Down} << QPoint(13, 25);
    QTest::newRow("top left corner")
        << Keys{Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Left, Qt::Key_Up} << QPoint(1, 1);
    // Under the hover label, where a pointer cannot press.
    QTest::newRow("bottom right corner")
        << Keys{Qt::Key_End, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Down} << QPoint(25, 25);
    // Presses against the edge are not stored up: Home gives 1, Left stays at 1, and a single
    // Right already gives 2.
    QTest::newRow("back from the edge")
        << Keys{Qt::Key_Home, Qt::Key_Left, Qt::Key_Right} << QPoint(2, 13);
}

void TestBoardKeys::cursorKeysAndSpace() {
    QFETCH(Keys, keys);
    QFETCH(QPoint, cell);
    QVERIFY(focusBoard());
    for (const int key : keys)
        QTest::keyClick(board(), Qt::Key(key));
    QCOMPARE(board()->cursorCell(), cell);
    const QString written = QStringLiteral("%1/%2").arg(cell.x()).arg(cell.y());
    // Without a key press the cursor has not moved, so the label is not expected to show its cell.
    if (!keys.isEmpty())
        QCOMPARE(label(), written);
    // The cursor cell is the one a screen reader finds focused.
    QAccessibleInterface* const focused =
        QAccessible::queryAccessibleInterface(board())->focusChild();
    QVERIFY(focused);
    QVERIFY(focused->state().focused);
    // Accessible indexes count from 0 and the board from 1: the centre (13, 13) is column 12, row
    // 12.
    QCOMPARE(focused->tableCellInterface()->columnIndex(), cell.x() - 1);
    QCOMPARE(focused->tableCellInterface()->rowIndex(), cell.y() - 1);

    // Space plays it as a press would: the mark, the move text, the turn passed.
    QTest::keyClick(board(), Qt::Key_Space);
    QCOMPARE(form->Board.CellAt(cell.x(), cell.y()), Cross);
    QCOMPARE(form->Board.MoveCount, 1);
    // The move list opens with "{new}", and each move follows as "{x,y}", the same text the peer's
    // moves arrive in.
    QCOMPARE(moves(),
             (QStringList{"{new}", QStringLiteral("{%1,%2}").arg(cell.x()).arg(cell.y())}));
    // The board stays disabled until the peer has moved, which is how a second mark in a row is
    // kept out.
    QVERIFY(!board()->isEnabled());
    // A cross is tile 2, and the latest move is drawn in red, 2 tiles further on.
    QCOMPARE(TileAt(board()->picture(), cell.x(), cell.y()), 4);
    // The keyboard player waits on the board for the answer.
    QCOMPARE(QApplication::focusWidget(), board());
}

void TestBoardKeys::spaceOnTakenCell() {
    QVERIFY(focusBoard());
    // The peer opens the game here, so it has the crosses and this window answers with noughts, as
    // the check of (14, 13) below expects.
    form->HandleReceivedMessage("{13,13}");
    QVERIFY(board()->isEnabled());
    const QImage before = board()->picture();
    for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(board(), Qt::Key(key));
    // The three keys all choose a cell, but a taken one adds no move, passes no turn and redraws
    // nothing.
    QCOMPARE(form->Board.MoveCount, 1);
    QCOMPARE(moves(), (QStringList{"{new}", "{13,13}"}));
    QVERIFY(board()->isEnabled());
    QCOMPARE(board()->picture(), before);

    // The free cell beside it can still be played, so the refused presses did not use up the turn.
    QTest::keyClick(board(), Qt::Key_Right);
    QTest::keyClick(board(), Qt::Key_Return);
    QCOMPARE(form->Board.CellAt(14, 13), Nought);
    QCOMPARE(moves(), (QStringList{"{new}", "{13,13}", "{14,13}"}));
}

// Follows one round and a half: our cross, keys refused while waiting, the peer's nought, our next
// cross. MoveCount goes 1, 1, 2, 3, and the tooltip changes with the turn.
void TestBoardKeys::spaceWhileBoardTakesNoPress() {
    QVERIFY(focusBoard());
    QCOMPARE(board()->toolTip(), QStringLiteral("Ваш ход: крестики"));
    QTest::keyClick(board(), Qt::Key_Space);
    QVERIFY(!board()->isEnabled());
    QCOMPARE(board()->toolTip(), QStringLiteral("Ход соперника: нолики"));
    // Fetched once and asked again after the peer's move: its state has to follow the board, not
    // the moment it was fetched.
    QAccessibleInterface* const reader = QAccessible::queryAccessibleInterface(board());
    QVERIFY(reader->state().disabled);
    QCOMPARE(reader->text(QAccessible::Description), board()->toolTip());

    // Neither a move of the cursor nor a choice while the peer is to move.
    for (const int key : {Qt::Key_Right, Qt::Key_Space, Qt::Key_Down, Qt::Key_Enter})
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(form->Board.MoveCount, 1);
    QCOMPARE(moves(), (QStringList{"{new}", "{13,13}"}));
    // Since Right and Down were ignored, the Right pressed after the peer's move starts from 13
    // and reaches 14.
    QCOMPARE(board()->cursorCell(), QPoint(13, 13));

    form->HandleReceivedMessage("{1,1}");
    QVERIFY(board()->isEnabled());
    QVERIFY(!reader->state().disabled);
    QCOMPARE(board()->toolTip(), QStringLiteral("Ваш ход: крестики"));
    QCOMPARE(QApplication::focusWidget(), board());
    QTest::keyClick(board(), Qt::Key_Right);
    QTest::keyClick(board(), Qt::Key_Space);
    QCOMPARE(form->Board.CellAt(14, 13), Cross);
    QCOMPARE(form->Board.MoveCount, 3);

    // Tab leaves a waiting board as it leaves any control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Edit1 comes after the board in the focus order. The board is disabled again at this point,
    // because our second cross has just been played.
    QTRY_COMPARE(QApplication::focusWidget(), Control(*form, "Edit1"));
}

void TestBoardKeys::cursorKeptBetweenGames() {
    QVERIFY(focusBoard());
    QTest::keyClick(board(), Qt::Key_Home);
    QTest::keyClick(board(), Qt::Key_Space);
    // A new game can come from the peer, as here, or from this window's own Button1Click below;
    // the cursor stays at (1, 13) through both.
    form->HandleReceivedMessage("{new}");
    QCOMPARE(board()->cursorCell(), QPoint(1, 13));
    form->Button1Click();
    QCOMPARE(board()->cursorCell(), QPoint(1, 13));
    QCOMPARE(form->Board.MoveCount, 0);
    QTest::keyClick(board(), Qt::Key_Space);
    // The cell played in the earlier game is free again, and the first mark of a game is a cross.
    QCOMPARE(form->Board.CellAt(1, 13), Cross);
}

void TestBoardKeys::focusBackAfterAnotherWindow() {
    QVERIFY(focusBoard());
    QTest::keyClick(board(), Qt::Key_Space);
    QVERIFY(!board()->isEnabled());
    // The player looks at another window while the peer thinks, and comes back before it moves.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->HandleReceivedMessage("{1,1}");
    // The board was disabled both when the window was left and when it became active again, so the
    // focus can only be checked once the peer's move has enabled it.
    QTRY_COMPARE(QApplication::focusWidget(), board());
    // Sent to whatever has the focus, so the "{14,13}" in the moves also proves that the board
    // received the keys.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(moves(), (QStringList{"{new}", "{13,13}", "{1,1}", "{14,13}"}));
}

void TestBoardKeys::frameOnScreenOnly() {
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // No cell has the coordinates 0, 0, so no tile is expected in red.
    const QImage empty = ExpectedBoard(form->Board.Cells, 0, 0);
    const auto onScreen = [this] {
        // Brought to the format ExpectedBoard uses, so that the comparisons are of pixels alone.
        return board()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QCOMPARE(onScreen(), empty);

    QVERIFY(focusBoard());
    QTest::keyClick(board(), Qt::Key_Right);
    // The cursor is on cell (14, 13) after one step right. Tiles are 14 pixels wide, which puts
    // its corner at 13 * 14 = 182 and 12 * 14 = 168.
    const QRect cursor(13 * 14, 12 * 14, 14, 14);
    const QImage framed = onScreen();
    QVERIFY(framed.copy(cursor) != empty.copy(cursor));
    // The cursor's square is blanked in both copies, so any difference left over is a frame
    // reaching into the neighbouring cells.
    QImage outside = framed;
    QImage expectedOutside = empty;
    for (QImage* image : {&outside, &expectedOutside})
        for (int y = cursor.top(); y <= cursor.bottom(); ++y)
            for (int x = cursor.left(); x <= cursor.right(); ++x)
                image->setPixel(x, y, 0);
    QCOMPARE(outside, expectedOutside);

    // Neither the picture nor the file saved from it holds the frame.
    QCOMPARE(board()->picture(), empty);
    const QString path = dir.filePath(QStringLiteral("board.bmp"));
    // Arranged before the click, because the dialog runs inside it and the file is read as soon as
    // the click returns.
    watcher->onNextDialog([path](QDialog* d) { ModalWatcher::ChooseFile(d, path); });
    Control<QPushButton>(*form, "Button8")->click();
    QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), empty);
    // Back from the dialog, the window gives the board its focus again.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_COMPARE(QApplication::focusWidget(), board());
    QCOMPARE(onScreen(), framed);

    // Gone with the focus.
    QTest::keyClick(board(), Qt::Key_Tab);
    QTRY_COMPARE(onScreen(), empty);
}

void TestBoardKeys::cellsReadAsTable() {
    QVERIFY(focusBoard());
    QAccessibleInterface* const reader = QAccessible::queryAccessibleInterface(board());
    QCOMPARE(reader->role(), QAccessible::Table);
    QCOMPARE(table()->rowCount(), 25);
    QCOMPARE(table()->columnCount(), 25);
    QCOMPARE(reader->childCount(), 625);
    QCOMPARE(cellName(1, 1), QStringLiteral("1/1, пусто"));
    // This cell and the next mirror each other, so a column and row swapped in the names would
    // show.
    QCOMPARE(cellName(25, 3), QStringLiteral("25/3, пусто"));
    QCOMPARE(cellName(3, 25), QStringLiteral("3/25, пусто"));
    // The same cell each time it is asked for, found again by its index.
    QAccessibleInterface* const cell = table()->cellAt(4, 2);
    QCOMPARE(table()->cellAt(4, 2), cell);
    QCOMPARE(reader->indexOfChild(cell), 4 * 25 + 2);
    QCOMPARE(cell->parent(), reader);

    QTest::keyClick(board(), Qt::Key_Space);
    QCOMPARE(cellName(13, 13), QStringLiteral("13/13, крестик, последний ход"));
    form->HandleReceivedMessage("{14,13}");
    // Only the newest mark is called the last move: the peer's nought takes the words away from
    // our cross.
    QCOMPARE(cellName(13, 13), QStringLiteral("13/13, крестик"));
    QCOMPARE(cellName(14, 13), QStringLiteral("14/13, нолик, последний ход"));
    form->HandleReceivedMessage("{new}");
    QCOMPARE(cellName(13, 13), QStringLiteral("13/13, пусто"));
    QCOMPARE(cellName(14, 13), QStringLiteral("14/13, пусто"));
}

QTEST_MAIN(TestBoardKeys)
#include "tst_boardkeys.moc"
