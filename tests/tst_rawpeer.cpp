// SPDX-License-Identifier: MIT
// The real program against a peer that is nothing but a plain socket on another "computer" (a
// network namespace of its own): the peer's side is played byte by byte, as a foreign program or
// a hostile network would, and the program is watched on its screen and on the wire.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QTest>

#include <memory>
#include <thread>

#include "e2e/expectedgame.h"
#include "e2e/owncomputers.h"
#include "e2e/pointershape.h"
#include "e2e/programcopy.h"
#include "e2e/programwithpeer.h"
#include "e2e/skiporfail.h"
#include "e2e/virtualdisplay.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "support/networknamespace.h"
#include "support/rawconnection.h"

namespace {

const QString PeerAddress = ProgramWithPeer::PeerAddress();
constexpr quint16 Port = ProgramWithPeer::Port;
// As a desktop session starts it.
constexpr rlim_t SoftOpenFiles = 1024;
constexpr rlim_t HardOpenFiles = 4096;
const QString SaveTitle = QStringLiteral("^Save As$");
const QString ConnectTitle = QStringLiteral("^Computer to connect to$");

// What the chat says when the peer resets the link.
constexpr char ResetLine[] = "Asynchronous socket error 104\r\n";

// In the scripts of moves, where the board is cleared by a new game.
constexpr QPoint NewGame(-1, -1);

// Long enough for the pause to split the bytes into two reads, whatever the load.
constexpr int PauseMs = 300;

const QString HostName = QStringLiteral("Хозяин");
const QString HostLine = QStringLiteral("Ответ: да, yes");
// "Гость: Привет, хозяин" and "Хозяин: Ответ: да, yes" as they travel.
const QByteArray GuestLineBytes = Windows1251(QStringLiteral("Гость: Привет, хозяин"));
const QByteArray HostLineBytes = Windows1251(HostName + QStringLiteral(": ") + HostLine);

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Chat text of exactly `size` bytes, Russian and English in Windows-1251, with no '{' in it.
// Its pieces are numbered from `first` on, so that no two lines of it are alike: the program
// lays out each line of a new text anew.
QByteArray LongChatText(qsizetype size, int first = 0) {
    const QByteArray piece = Windows1251(QStringLiteral("Длинная строка "));
    QByteArray text;
    for (int number = first; text.size() < size; ++number)
        text += piece + QByteArray::number(number) + ' ';
    text.truncate(size);
    return text;
}

} // namespace

class TestRawPeer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void receivedTextsPlaceMarks_data();
    void receivedTextsPlaceMarks();
    void malformedTextShowsAnErrorAndPlayGoesOn_data();
    void malformedTextShowsAnErrorAndPlayGoesOn();
    void chatTravelsInWindows1251();
    void nothingIsLostWhileThePeerDoesNotRead();
    void windowAnswersWhileThePeerFloodsIt();
    void suddenResetIsSurvived();
    void lastWordsArriveBeforeTheEnd();
    void programConnectingOutToAPlainSocket();
    void nameHoldingAMoveIsOneChatLine();
    void nameNeverLeadsALineWithABrace_data();
    void nameNeverLeadsALineWithABrace();
    void pressUnderTheHoverLabelPlacesTheMark();
    void pointerShowsWhoseTurnItIs();
    void boxMakesRoomForItsCaption();
    void cancelledSaveDialogsLeaveTheHomeEmpty();

private:
    // A new peer connects, is shown as connected and starts a new game. These helpers return
    // what went wrong, empty when nothing did.
    QString connectPeer(int receiveBuffer = 0);
    // The program's player presses cell (x, y); the peer must get exactly that move.
    QString programMoves(int x, int y);
    QString boardShows(const ExpectedGame& game) const { return computers_.boardShows(game); }
    // Waits until the pointer shows one of `shapes`.
    QString pointerShows(const QStringList& shapes) const;
    QByteArray saveChat(const QString& name);

    ProgramWithPeer computers_;
    ProgramCopy* program_ = nullptr;
    VirtualDisplay* screen_ = nullptr;
    std::unique_ptr<RawConnection> peer_;
    ExpectedGame game_;
};

void TestRawPeer::initTestCase() {
    computers_.beforeProgram = [this] {
        // The program's computer takes little into its send buffers, so that a peer which does
        // not read makes the program hold back what it sends after a few kilobytes.
        if (const QString small = computers_.programNet->setKernelValue(
                QStringLiteral("net/ipv4/tcp_wmem"), QStringLiteral("4096 4096 4096"));
            !small.isEmpty())
            return small;
        return computers_.screen->addKeysFor(HostName + HostLine);
    };
    const OwnComputers started = computers_.start(SoftOpenFiles, HardOpenFiles);
    if (!started.skip.isEmpty())
        return SkipOrFailForWantOf(started.skip);
    QVERIFY2(started.failure.isEmpty(), qPrintable(started.failure));
    program_ = computers_.program.get();
    screen_ = computers_.screen.get();
}

void TestRawPeer::cleanupTestCase() {
    peer_.reset();
    computers_.stop();
}

void TestRawPeer::cleanup() {
    const QString ended = computers_.endTest(peer_);
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

QString TestRawPeer::pointerShows(const QStringList& shapes) const {
    return WaitUntilFine([&] {
        QString problem;
        const QString shape = PointerShape(screen_->name(), problem);
        if (!problem.isEmpty())
            return problem;
        if (shape.isEmpty())
            return QStringLiteral("the pointer's shape has no name: none was set, or there is no "
                                  "cursor theme (Debian's adwaita-icon-theme)");
        return shapes.contains(shape) ? QString()
                                      : QStringLiteral("the pointer shows \"%1\", not one of %2")
                                            .arg(shape, shapes.join(QStringLiteral(", ")));
    });
}

QString TestRawPeer::connectPeer(int receiveBuffer) {
    QString problem;
    peer_ = computers_.connectPeer(problem, receiveBuffer);
    if (!peer_)
        return problem;
    // Whatever the last test left on the board, play starts afresh.
    if (!peer_->send("{new}"))
        return QStringLiteral("the program took no bytes");
    game_.clear();
    return boardShows(game_);
}

QString TestRawPeer::programMoves(int x, int y) {
    if (!game_.place(x, y))
        return QStringLiteral("the test itself chose a move the rules refuse");
    const QString pressed = program_->clickCell(x, y);
    if (!pressed.isEmpty())
        return pressed;
    const QByteArray move = QStringLiteral("{%1,%2}").arg(x).arg(y).toLatin1();
    const QByteArray got = peer_->receive(move.size());
    if (got != move)
        return QStringLiteral("the peer got \"%1\" for the move %2")
            .arg(QString::fromLatin1(got), QString::fromLatin1(move));
    const QString shown = boardShows(game_);
    if (!shown.isEmpty())
        return shown;
    // Nothing more came with it.
    const QByteArray more = peer_->receiveFor(PauseMs);
    return more.isEmpty()
               ? QString()
               : QStringLiteral("more came after the move: ") + QString::fromLatin1(more.left(100));
}

QByteArray TestRawPeer::saveChat(const QString& name) {
    const QString path = program_->filePath(name);
    if (!program_->click(QStringLiteral("Button6")).isEmpty() ||
        !program_->answerDialog(SaveTitle, path).isEmpty())
        return QByteArray("the chat could not be saved");
    // The file is written aside and renamed into place: once it is there, it is whole.
    WaitUntilFine(
        [&] { return QFile::exists(path) ? QString() : QStringLiteral("not saved yet"); });
    return ReadFile(path);
}

void TestRawPeer::receivedTextsPlaceMarks_data() {
    QTest::addColumn<QList<QByteArray>>("sends");
    QTest::addColumn<QList<QPoint>>("moves");

    QTest::newRow("one move") << QList<QByteArray>{"{5,6}"} << QList<QPoint>{{5, 6}};
    QTest::newRow("new game joined to a move")
        << QList<QByteArray>{"{9,9}", "{new}{5,6}"} << QList<QPoint>{{9, 9}, NewGame, {5, 6}};
    QTest::newRow("two moves in one send")
        << QList<QByteArray>{"{3,4}{5,6}"} << QList<QPoint>{{3, 4}, {5, 6}};
    QTest::newRow("move split over two sends")
        << QList<QByteArray>{"{12", ",13}"} << QList<QPoint>{{12, 13}};
    QTest::newRow("move sent byte by byte")
        << QList<QByteArray>{"{", "2", "0", ",", "1", "}"} << QList<QPoint>{{20, 1}};
    QTest::newRow("new game split over two sends")
        << QList<QByteArray>{"{5,5}", "{ne", "w}"} << QList<QPoint>{{5, 5}, NewGame};
    QTest::newRow("chat line then a move")
        << QList<QByteArray>{"Guest: hi{3,4}"} << QList<QPoint>{{3, 4}};
    QTest::newRow("move then a chat line")
        << QList<QByteArray>{"{3,4}Guest: yes, ok"} << QList<QPoint>{{3, 4}};
    QTest::newRow("signs and leading zeros")
        << QList<QByteArray>{"{-3,-4}{007,1}"} << QList<QPoint>{{3, 4}, {7, 1}};
    QTest::newRow("off the board and taken cells refused")
        << QList<QByteArray>{"{8,8}", "{26,1}{0,0}{8,8}{9,8}"}
        << QList<QPoint>{{8, 8}, {26, 1}, {0, 0}, {8, 8}, {9, 8}};
    QTest::newRow("many messages in one send")
        << QList<QByteArray>{"{1,1}{2,2}{new}{3,3}Hi there{4,4}"}
        << QList<QPoint>{{1, 1}, {2, 2}, NewGame, {3, 3}, {4, 4}};
}

void TestRawPeer::receivedTextsPlaceMarks() {
    QFETCH(const QList<QByteArray>, sends);
    QFETCH(const QList<QPoint>, moves);
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    for (qsizetype i = 0; i < sends.size(); ++i) {
        if (i > 0)
            QTest::qWait(PauseMs);
        QVERIFY(peer_->send(sends[i]));
    }
    for (const QPoint& move : moves)
        if (move == NewGame)
            game_.clear();
        else
            game_.place(move.x(), move.y());
    const QString shown = boardShows(game_);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QVERIFY2(program_->boxes().isEmpty(), "a box opened for well-formed messages");
    // The peer has moved last, so it is the program's turn.
    const QString moved = programMoves(15, 15);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
}

void TestRawPeer::malformedTextShowsAnErrorAndPlayGoesOn_data() {
    QTest::addColumn<QByteArray>("text");

    // Which texts are unreadable is the message suites' to say; the program's box, and play
    // going on past it, show here. Two kinds: a text between braces, and one never closed.
    QTest::newRow("new game in capitals") << QByteArray("{NEW}");
    QTest::newRow("no closing brace in 64 bytes") << "{" + QByteArray(70, '1');
}

void TestRawPeer::malformedTextShowsAnErrorAndPlayGoesOn() {
    QFETCH(const QByteArray, text);
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(peer_->send("{5,5}"));
    game_.place(5, 5);
    QVERIFY2(boardShows(game_).isEmpty(), "the move before the bad text did not show");

    QVERIFY(peer_->send(text));
    const QList<QRect> box = program_->waitForBoxes(1);
    QCOMPARE(box.size(), 1);
    QVERIFY2(program_->showsStopSign(box.first()), "the box is not an error box");
    // While the error box is open, the peer's next move is still taken in and shown.
    QVERIFY(peer_->send("{6,6}"));
    game_.place(6, 6);
    const QString underBox = boardShows(game_);
    QVERIFY2(underBox.isEmpty(), qPrintable(underBox));
    const QString closed = program_->closeBox(box.first());
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
    QTest::qWait(PauseMs);
    QVERIFY2(program_->boxes().isEmpty(), "more than one box for one bad text");

    const QString after = boardShows(game_);
    QVERIFY2(after.isEmpty(), qPrintable(after));
    const QString moved = programMoves(7, 7);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
}

void TestRawPeer::chatTravelsInWindows1251() {
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(peer_->send(GuestLineBytes));
    QTest::qWait(PauseMs);
    QVERIFY(peer_->sendNothing());
    QTest::qWait(PauseMs);
    // 64 KiB in one send, a move at its very end: once the move shows, all of it has been read.
    const QByteArray longText = LongChatText(64 * 1024 - 5);
    QVERIFY(peer_->send(longText + "{4,4}"));
    game_.place(4, 4);
    const QString shown = boardShows(game_);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));

    QVERIFY(program_->setName(HostName).isEmpty());
    QVERIFY(program_->typeInto(QStringLiteral("Edit1"), HostLine).isEmpty());
    QVERIFY(screen_->key(QStringLiteral("Return")).isEmpty());
    QCOMPARE(peer_->receive(HostLineBytes.size()), HostLineBytes);

    // The file holds every line as it came, each followed by CR LF, in Windows-1251; the long
    // text may have come in several reads, so it may stand on several lines, but all of it is
    // there, in order, and no empty line came of the empty send.
    const QByteArray saved = saveChat(QStringLiteral("chat.txt"));
    const QByteArray head = GuestLineBytes + "\r\n";
    const QByteArray tail = "\r\n" + HostLineBytes + "\r\n";
    QVERIFY2(saved.startsWith(head), saved.left(200).constData());
    QVERIFY2(saved.endsWith(tail), saved.right(200).constData());
    QByteArray middle = saved.mid(head.size(), saved.size() - head.size() - tail.size());
    QVERIFY2(!middle.contains("\r\n\r\n") && !middle.startsWith("\r\n"), "an empty chat line");
    QCOMPARE(middle.replace("\r\n", ""), longText);
}

void TestRawPeer::nothingIsLostWhileThePeerDoesNotRead() {
    const QString connected = connectPeer(2048);
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    // A connecting peer empties the chat area.
    const QImage emptyChat = program_->shot(QStringLiteral("memo1"));
    QVERIFY(program_->setName(QString()).isEmpty());
    QByteArray expected;
    // The program's move, then the resend pressed many times in a row.
    game_.place(3, 3);
    QVERIFY(program_->clickCell(3, 3).isEmpty());
    expected += "{3,3}";
    constexpr int Resends = 300;
    QVERIFY(program_->clickRepeatedly(QStringLiteral("Button16"), Resends, 2).isEmpty());
    expected += QByteArray("{3,3}").repeated(Resends);

    // Long chat lines; after each Enter the window must empty its entry, busy network or not.
    QVERIFY(program_->click(QStringLiteral("Edit1")).isEmpty());
    const QImage emptyEntry = program_->shot(QStringLiteral("Edit1"));
    for (int line = 0; line < 4; ++line) {
        const QByteArray text = QByteArray("line %1: ").replace("%1", QByteArray::number(line)) +
                                QByteArray("abcdefghijklmnopqrstuvwxyz0123456789").repeated(100);
        QVERIFY(
            program_->typeInto(QStringLiteral("Edit1"), QString::fromLatin1(text), 0).isEmpty());
        QVERIFY(screen_->key(QStringLiteral("Return")).isEmpty());
        expected += text;
        const QString answered = WaitUntilFine([&] {
            return program_->shot(QStringLiteral("Edit1")) == emptyEntry
                       ? QString()
                       : QStringLiteral("the chat entry was not emptied after Enter");
        });
        QVERIFY2(answered.isEmpty(), qPrintable(answered));
    }
    // The window still does what it is asked: "Очистить" empties the chat area.
    QVERIFY(program_->shot(QStringLiteral("memo1")) != emptyChat);
    QVERIFY(program_->click(QStringLiteral("Button5")).isEmpty());
    const QString cleared = WaitUntilFine([&] {
        return program_->shot(QStringLiteral("memo1")) == emptyChat
                   ? QString()
                   : QStringLiteral("the chat area was not emptied");
    });
    QVERIFY2(cleared.isEmpty(), qPrintable(cleared));
    const QString board = boardShows(game_);
    QVERIFY2(board.isEmpty(), qPrintable(board));

    // The peer's buffers hold only a part: the program has had to keep the rest back.
    QVERIFY2(peer_->unread() < expected.size(),
             qPrintable(QStringLiteral("%1 of %2 bytes went out at once; the program never had "
                                       "to wait")
                            .arg(peer_->unread())
                            .arg(expected.size())));
    const QByteArray got = peer_->receive(expected.size(), 30000);
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
    QCOMPARE(peer_->receiveFor(PauseMs), QByteArray());
}

void TestRawPeer::windowAnswersWhileThePeerFloodsIt() {
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(program_->setName(QString()).isEmpty());
    const QImage emptyName = program_->shot(QStringLiteral("Edit2"));
    // Megabytes of chat, as fast as the network takes them, from a thread of its own so that
    // the player can act meanwhile; the move at the end shows when all has been read.
    constexpr int Chunks = 256;
    constexpr qsizetype ChunkSize = 64 * 1024;
    // Numbered on from chunk to chunk: a flood of new text, not the same lines again.
    QList<QByteArray> chunks;
    for (int i = 0; i < Chunks; ++i)
        chunks.append(LongChatText(ChunkSize, i * int(ChunkSize)));
    bool sent = false;
    std::thread flood([&] {
        sent = true;
        for (int i = 0; i < Chunks && sent; ++i)
            sent = peer_->send(chunks[i], 60000);
        sent = sent && peer_->send("{5,5}", 60000);
    });
    QTest::qWait(PauseMs);
    const QString typed = program_->typeInto(QStringLiteral("Edit2"), QStringLiteral("busy"));
    const QString answered = WaitUntilFine([&] {
        return program_->shot(QStringLiteral("Edit2")) != emptyName
                   ? QString()
                   : QStringLiteral("the name field did not show what was typed");
    });
    // The move at the end is not on the board yet: the program was still taking in the flood.
    const bool answeredDuringFlood =
        game_.differenceFrom(program_->board(), program_->coveringBoard()).isEmpty();
    game_.place(5, 5);
    const QString shown = WaitUntilFine([&] { return boardShows(game_); }, 120000);
    flood.join();
    QVERIFY2(typed.isEmpty(), qPrintable(typed));
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
    QVERIFY2(answeredDuringFlood,
             "the typed name showed only after the whole flood had been handled: the window "
             "waited for the peer's bytes");
    QVERIFY2(sent, "the program stopped taking in what the peer sent");
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QVERIFY(program_->boxes().isEmpty());
    const QString moved = programMoves(6, 6);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
}

void TestRawPeer::suddenResetIsSurvived() {
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(peer_->send("{5,5}"));
    game_.place(5, 5);
    QVERIFY2(boardShows(game_).isEmpty(), "the move did not show");
    peer_->reset();
    peer_.reset();
    // The reset is told in the chat, not by a box that would take the keys of a line being
    // typed, and the connection is gone.
    const QString back = computers_.statusIsListening();
    QVERIFY2(back.isEmpty(), qPrintable(back));
    QVERIFY2(program_->waitForBoxes(1, 1000).isEmpty(), "a box opened for the reset");
    QCOMPARE(saveChat(QStringLiteral("reset.txt")), QByteArray(ResetLine));

    // A peer that vanishes while the program still has much to send it.
    const QString stillWritingPeer = connectPeer(2048);
    QVERIFY2(stillWritingPeer.isEmpty(), qPrintable(stillWritingPeer));
    QVERIFY(program_->click(QStringLiteral("Edit1")).isEmpty());
    // Each line typed whole and taken before the next, and both before the peer goes: a line
    // sent after it would be the send's own failure. Its caret alone is a few dark pixels.
    const auto entryHolds = [&](bool text) {
        return WaitUntilFine([&] {
            const QImage entry = program_->shot(QStringLiteral("Edit1"));
            int dark = 0;
            for (int y = 3; y < entry.height() - 3; ++y)
                for (int x = 3; x < entry.width() - 3; ++x)
                    dark += qGray(entry.pixel(x, y)) < 100 ? 1 : 0;
            return (dark >= 40) == text ? QString()
                   : text               ? QStringLiteral("the entry does not show the line typed")
                                        : QStringLiteral("the entry still holds its line");
        });
    };
    for (int line = 0; line < 2; ++line) {
        QVERIFY(program_->typeInto(QStringLiteral("Edit1"), QStringLiteral("x").repeated(4000), 0)
                    .isEmpty());
        const QString typed = entryHolds(true);
        QVERIFY2(typed.isEmpty(), qPrintable(typed));
        QVERIFY(screen_->key(QStringLiteral("Return")).isEmpty());
        const QString taken = entryHolds(false);
        QVERIFY2(taken.isEmpty(), qPrintable(taken));
    }
    peer_->reset();
    peer_.reset();
    // One line for the one failure, however the kernel tells of it, and the peer is gone.
    const QString backAgain = computers_.statusIsListening();
    QVERIFY2(backAgain.isEmpty(), qPrintable(backAgain));
    QVERIFY2(program_->waitForBoxes(1, 1000).isEmpty(), "a box opened for the reset");
    QCOMPARE(saveChat(QStringLiteral("reset while sent.txt")).count("Asynchronous socket error"),
             1);

    // The next peer plays as if nothing had happened.
    const QString nextPeer = connectPeer();
    QVERIFY2(nextPeer.isEmpty(), qPrintable(nextPeer));
    QVERIFY(peer_->send("{7,7}"));
    game_.place(7, 7);
    QVERIFY2(boardShows(game_).isEmpty(), "the new peer's move did not show");
    const QString moved = programMoves(8, 8);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
}

void TestRawPeer::lastWordsArriveBeforeTheEnd() {
    // A bad move and a good one; the peer leaves while the bad one's box is open.
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(peer_->send("{abc}{3,3}"));
    const QList<QRect> box = program_->waitForBoxes(1);
    QCOMPARE(box.size(), 1);
    QTest::qWait(PauseMs);
    peer_.reset();
    QVERIFY(program_->closeBox(box.first()).isEmpty());
    game_.place(3, 3);
    const QString afterClose = boardShows(game_);
    QVERIFY2(afterClose.isEmpty(), qPrintable(afterClose));
    const QString listening = computers_.statusIsListening();
    QVERIFY2(listening.isEmpty(), qPrintable(listening));
    QTest::qWait(PauseMs);
    QVERIFY2(program_->boxes().isEmpty(), "a box for a peer that left normally");

    // A burst of moves, and a reset the moment they have left the peer.
    const QString again = connectPeer();
    QVERIFY2(again.isEmpty(), qPrintable(again));
    QVERIFY(peer_->send("{1,1}{2,2}Guest: bye{4,4}{5,5}"));
    QVERIFY(peer_->sentAll());
    peer_->reset();
    peer_.reset();
    for (const QPoint move : {QPoint(1, 1), QPoint(2, 2), QPoint(4, 4), QPoint(5, 5)})
        game_.place(move.x(), move.y());
    const QString burst = boardShows(game_);
    QVERIFY2(burst.isEmpty(), qPrintable(burst));
    const QString back = computers_.statusIsListening();
    QVERIFY2(back.isEmpty(), qPrintable(back));
    QVERIFY2(program_->waitForBoxes(1, 1000).isEmpty(), "a box opened for the reset");
    QCOMPARE(saveChat(QStringLiteral("last words.txt")), QByteArray("Guest: bye\r\n") + ResetLine);
}

void TestRawPeer::programConnectingOutToAPlainSocket() {
    QString problem;
    const std::unique_ptr<RawListener> listener =
        RawListener::ListenIn(*computers_.peerNet, PeerAddress, Port, problem);
    QVERIFY2(listener, qPrintable(problem));
    // Lines of earlier peers stay in the chat area until the player clears it.
    QVERIFY(program_->click(QStringLiteral("Button5")).isEmpty());

    QVERIFY(program_->click(QStringLiteral("Button3")).isEmpty());
    const QString answered = program_->answerDialog(ConnectTitle, PeerAddress);
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
    std::unique_ptr<RawConnection> peer = listener->accept();
    QVERIFY2(peer, "the program did not connect out");
    QVERIFY2(WaitUntilFine([&] {
                 return program_->statusBar() == computers_.listening
                            ? QStringLiteral("not connected")
                            : QString();
             }).isEmpty(),
             "the status bar did not change when the connection was made");

    QVERIFY(peer->send("{new}{4,4}"));
    game_.clear();
    game_.place(4, 4);
    QVERIFY2(boardShows(game_).isEmpty(), "a new game joined to a move went wrong");
    QVERIFY(peer->send("{1"));
    QTest::qWait(PauseMs);
    QVERIFY(peer->send("2,13}"));
    game_.place(12, 13);
    QVERIFY2(boardShows(game_).isEmpty(), "a split move went wrong");
    QVERIFY(game_.place(20, 20));
    QVERIFY(program_->clickCell(20, 20).isEmpty());
    QCOMPARE(peer->receive(7), QByteArray("{20,20}"));

    QVERIFY(peer->send(GuestLineBytes));
    QTest::qWait(PauseMs);
    // The peer vanishes: the program adds the error line and listens again, with no box.
    peer->reset();
    QVERIFY2(computers_.statusIsListening().isEmpty(), "the status still names the vanished peer");
    QVERIFY2(program_->waitForBoxes(1, 1000).isEmpty(), "a box opened for the reset");
    const QByteArray saved = saveChat(QStringLiteral("outgoing chat.txt"));
    QCOMPARE(saved,
             GuestLineBytes + "\r\nError connecting to : " + PeerAddress.toLatin1() + "\r\n");
}

// A player named x{3,4} writes "hi": the line comes in one read and is one chat line, and no
// mark comes of it.
void TestRawPeer::nameHoldingAMoveIsOneChatLine() {
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(peer_->send("x{3,4}: hi"));
    QTest::qWait(PauseMs);
    // A move after it, in a read of its own: once it shows, the line has been handled.
    QVERIFY(peer_->send("{5,5}"));
    game_.place(5, 5);
    const QString shown = boardShows(game_);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QVERIFY2(program_->boxes().isEmpty(), "a box opened for a chat line");
    QCOMPARE(saveChat(QStringLiteral("name with a move.txt")), QByteArray("x{3,4}: hi\r\n"));
}

void TestRawPeer::nameNeverLeadsALineWithABrace_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("brace first") << "{3,4}" << QByteArray("3,4}: hi");
    QTest::newRow("blanks, then a brace") << "  {3,4}" << QByteArray("  3,4}: hi");
}

// A player types a name that would make every line of his a move on the peer's board: the
// brace never leads what goes out.
void TestRawPeer::nameNeverLeadsALineWithABrace() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(program_->setName(typed).isEmpty());
    QVERIFY(program_->typeInto(QStringLiteral("Edit1"), QStringLiteral("hi")).isEmpty());
    QVERIFY(screen_->key(QStringLiteral("Return")).isEmpty());
    QCOMPARE(peer_->receive(sent.size()), sent);
    QVERIFY(program_->setName(QString()).isEmpty());
}

// The hover label lies over the board's lower-right cells; a press there is the board's.
void TestRawPeer::pressUnderTheHoverLabelPlacesTheMark() {
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    const QPoint board = program_->cellCentre(1, 1) - QPoint(7, 7);
    const QRect cell(14 * 23, 14 * 24, 14, 14); // 24/25
    const QRect underLabel = program_->underHoverLabel().intersected(cell);
    QVERIFY2(!underLabel.isEmpty(), "the hover label does not lie on 24/25");
    // The pointer comes onto the cell where the label is not, so that the label shows the cell
    // and lies over it, then moves under the label and presses.
    QVERIFY(screen_->moveTo(board + cell.bottomRight()).isEmpty());
    QVERIFY(screen_->moveTo(board + underLabel.center()).isEmpty());
    QVERIFY(game_.place(24, 25));
    QVERIFY(screen_->click(board + underLabel.center()).isEmpty());
    QCOMPARE(peer_->receive(7), QByteArray("{24,25}"));
    const QString shown = boardShows(game_);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
}

// The pointer over the board says whether it takes a press: the "not now" sign after the
// player's move, wherever the pointer comes onto the board from, the arrow again once the peer
// has moved.
void TestRawPeer::pointerShowsWhoseTurnItIs() {
    const QString connected = connectPeer();
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(screen_->moveTo(program_->cellCentre(12, 12)).isEmpty());
    const QString arrow = pointerShows(ArrowShapes);
    QVERIFY2(arrow.isEmpty(), qPrintable(QStringLiteral("the board takes presses: ") + arrow));

    const QString moved = programMoves(12, 12);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
    const QString waiting = pointerShows(ForbiddenShapes);
    QVERIFY2(waiting.isEmpty(), qPrintable(QStringLiteral("after the move: ") + waiting));
    // Beside the board the pointer is as ever; back on it, the sign again.
    QVERIFY(screen_->moveTo(program_->place(QStringLiteral("Panel1")).center()).isEmpty());
    const QString beside = pointerShows(ArrowShapes);
    QVERIFY2(beside.isEmpty(), qPrintable(QStringLiteral("beside the board: ") + beside));
    QVERIFY(screen_->moveTo(program_->cellCentre(3, 3)).isEmpty());
    const QString back = pointerShows(ForbiddenShapes);
    QVERIFY2(back.isEmpty(), qPrintable(QStringLiteral("back on the board: ") + back));

    // The peer moves while the pointer rests on the board.
    QVERIFY(peer_->send("{4,4}"));
    game_.place(4, 4);
    const QString shown = boardShows(game_);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    const QString again = pointerShows(ArrowShapes);
    QVERIFY2(again.isEmpty(), qPrintable(QStringLiteral("after the peer's move: ") + again));
    const QString next = programMoves(3, 3);
    QVERIFY2(next.isEmpty(), qPrintable(next));
}

// A window manager puts the caption "Tavlinor" beside its buttons, often larger and bold: the
// LocalIP box, whose text is short, must leave it room.
void TestRawPeer::boxMakesRoomForItsCaption() {
    QVERIFY(program_->click(QStringLiteral("Button2")).isEmpty());
    const QList<QRect> box = program_->waitForBoxes(1);
    QCOMPARE(box.size(), 1);
    QVERIFY2(box.first().width() >= 200,
             qPrintable(QStringLiteral("the box is %1 pixels wide").arg(box.first().width())));
    QVERIFY(program_->closeBox(box.first()).isEmpty());
}

// Qt's file dialog would keep its history in the home when it closes, cancelled or not.
void TestRawPeer::cancelledSaveDialogsLeaveTheHomeEmpty() {
    for (const char* button : {"Button6", "Button8"}) {
        QVERIFY(program_->click(QString::fromLatin1(button)).isEmpty());
        const QList<QRect> dialog = screen_->waitForWindows(SaveTitle, 1);
        QCOMPARE(dialog.size(), 1);
        // Keys follow the pointer.
        QVERIFY(screen_->moveTo(dialog.first().center()).isEmpty());
        QVERIFY(screen_->key(QStringLiteral("Escape")).isEmpty());
        QCOMPARE(screen_->waitForWindows(SaveTitle, 0).size(), 0);
    }
    // A box from a press after both: the program has gone on past both dialogs' ends.
    QVERIFY(program_->click(QStringLiteral("Button2")).isEmpty());
    const QList<QRect> box = program_->waitForBoxes(1);
    QCOMPARE(box.size(), 1);
    QVERIFY(program_->closeBox(box.first()).isEmpty());
    QStringList written;
    QDirIterator entries(program_->home(),
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        written.append(entries.next());
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestRawPeer)
#include "tst_rawpeer.moc"
