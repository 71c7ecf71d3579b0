// SPDX-License-Identifier: MIT
// The real program flooded by a peer from another "computer" (a network namespace of its own),
// as fast as TCP takes it. The program must take it at its own pace, with its memory bounded,
// its window answering the player all along, and every message handled in the order it came.
// Both computers hold their TCP buffers to a desktop's own size, so that a flood of a few times
// that shows every bound, and fits a busy two-core machine.
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "e2e/expectedgame.h"
#include "e2e/processinfo.h"
#include "e2e/programwithpeer.h"
#include "e2e/skiporfail.h"
#include "e2e/waiting.h"
#include "support/rawconnection.h"

namespace {

// What the program may have resident at its peak, whatever it is sent: the window and Qt take
// about 50 MiB, the chat and the move list keep a bounded tail, and each connection holds at
// most its read buffer.
constexpr qint64 MemoryBoundKiB = 150 * 1024;

// The most either side's kernel holds of a connection, in each direction.
constexpr int SocketBufferBytes = 512 * 1024;

// A flood is sent in pieces of this size, each made when it is due.
constexpr qsizetype FloodPiece = 64 * 1024;

// Chat of at least sixteen times both buffers without a brace: numbered pieces, so that any byte
// out of place shows.
constexpr int ChatPieces = 16 * 2 * SocketBufferBytes / FloodPiece;

QByteArray ChatPiece(int index) {
    // The piece's number, then filler.
    QByteArray piece =
        Windows1251(QStringLiteral("Поток ")) + QByteArray::number(index).rightJustified(6, '0');
    const QByteArray filler = Windows1251(QStringLiteral(" слово abc 0123456789"));
    while (piece.size() < FloodPiece)
        piece += filler;
    piece.truncate(FloodPiece);
    return piece;
}

// Over half a million moves, at least four times both buffers, in games of a thousand: each opens
// with a new game and three marks, and the rest are refused as taken, as a peer repeating itself
// would send. The last game is its own.
constexpr int MoveGames = 4 * 2 * SocketBufferBytes / 6500;
constexpr int MovesPerGame = 1000;
const QList<QPoint> LastGame{{12, 12}, {13, 12}, {12, 13}, {14, 14}, {20, 3}, {3, 20}, {25, 25}};

QByteArray LastGameText() {
    QByteArray last = "{new}";
    for (const QPoint& move : LastGame)
        last += QStringLiteral("{%1,%2}").arg(move.x()).arg(move.y()).toLatin1();
    return last;
}

// A flood goes on past its least size until the player has seen this many keys answered while
// it lasted, up to this many times that size: a quick computer takes the least in a moment.
constexpr int KeysDuringAFlood = 3;
constexpr int MostTimesTheLeast = 16;

QByteArray MoveGame(int index) {
    const QByteArray column = QByteArray::number(index % 20 + 1);
    QByteArray game = "{new}{" + column + ",5}{" + column + ",6}{" + column + ",7}";
    for (int i = 3; i < MovesPerGame; ++i)
        game += "{" + column + "," + QByteArray::number(5 + i % 3) + "}";
    return game;
}

} // namespace

class TestE2eFloods : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void chatFlood();
    void moveFlood();

private:
    // Sends what `piece` makes for 0, 1, ... from a thread of its own, at least `least` pieces and
    // on until enough keys were answered, then `last`, while the player types into the name field
    // again and again; returns what went wrong, and in `sent` how many pieces went before `last`.
    // Each key must show while the flood still goes on.
    QString floodWhileTyping(int least, const std::function<QByteArray(int)>& piece,
                             const QByteArray& last, int& sent);
    QString memoryStayedBounded(const char* what) const;

    ProgramWithPeer computers_;
    ProgramCopy* program_ = nullptr;
    std::unique_ptr<RawConnection> peer_;
};

void TestE2eFloods::initTestCase() {
    // As a desktop session starts it.
    const OwnComputers started = computers_.start(1024, 1024);
    if (!started.skip.isEmpty())
        return SkipOrFailForWantOf(started.skip);
    QVERIFY2(started.failure.isEmpty(), qPrintable(started.failure));
    program_ = computers_.program.get();
    const QString buffers = QString::number(SocketBufferBytes);
    for (const NetworkNamespace* net : {computers_.programNet.get(), computers_.peerNet.get()})
        for (const QString& key :
             {QStringLiteral("net/ipv4/tcp_rmem"), QStringLiteral("net/ipv4/tcp_wmem")}) {
            const QString set = net->setKernelValue(key, QStringLiteral("4096 16384 ") + buffers);
            QVERIFY2(set.isEmpty(), qPrintable(set));
        }
    qInfo("peak resident memory before any flood: %lld KiB",
          ProcessInfo(program_->pid()).peakMemoryKiB());
}

void TestE2eFloods::cleanupTestCase() {
    peer_.reset();
    computers_.stop();
}

void TestE2eFloods::cleanup() {
    const QString ended = computers_.endTest(peer_);
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

QString TestE2eFloods::floodWhileTyping(int least, const std::function<QByteArray(int)>& piece,
                                        const QByteArray& last, int& sent) {
    if (const QString cleared = program_->setName(QString()); !cleared.isEmpty())
        return cleared;
    std::atomic<bool> done = false;
    std::atomic<int> answered = 0;
    bool taken = true;
    sent = 0;
    std::thread flood([&] {
        while (taken &&
               (sent < least || (answered < KeysDuringAFlood && sent < MostTimesTheLeast * least)))
            if ((taken = peer_->send(piece(sent), 120000)))
                ++sent;
        if (taken)
            taken = peer_->send(last, 120000);
        done = true;
    });
    QStringList problems;
    QList<qint64> waits;
    while (!done && problems.isEmpty()) {
        const QImage before = program_->shot(QStringLiteral("Edit2"));
        QElapsedTimer waited;
        waited.start();
        const QString typed = program_->typeInto(QStringLiteral("Edit2"), QStringLiteral("w"));
        const QString shown = WaitUntilFine(
            [&] {
                return program_->shot(QStringLiteral("Edit2")) != before
                           ? QString()
                           : QStringLiteral("a key typed during the flood never showed");
            },
            30000);
        if (!typed.isEmpty() || !shown.isEmpty())
            problems << typed << shown;
        else if (!done)
            ++answered;
        waits << waited.elapsed();
    }
    flood.join();
    // Seen from here, with xdotool and screenshots in between; not a figure to hold the
    // program to, but one to read.
    qInfo("%d keys answered while the flood went on; waits in ms, from typing to the screen: %s",
          answered.load(), qPrintable([&] {
              QStringList shown;
              for (const qint64 wait : waits)
                  shown << QString::number(wait);
              return shown.join(QLatin1Char(' '));
          }()));
    if (!taken)
        return QStringLiteral("the program stopped taking in what the peer sent");
    if (!problems.isEmpty())
        return problems.join(QLatin1Char(' ')).trimmed();
    if (answered < KeysDuringAFlood)
        return QStringLiteral("only %1 keys were answered while the flood went on")
            .arg(answered.load());
    return program_->setName(QString());
}

QString TestE2eFloods::memoryStayedBounded(const char* what) const {
    const qint64 peak = ProcessInfo(program_->pid()).peakMemoryKiB();
    qInfo("peak resident memory after %s: %lld KiB", what, peak);
    if (peak <= 0)
        return QStringLiteral("the program's memory could not be read");
    return peak <= MemoryBoundKiB ? QString()
                                  : QStringLiteral("%1 KiB resident at the peak, past %2 KiB")
                                        .arg(peak)
                                        .arg(MemoryBoundKiB);
}

void TestE2eFloods::chatFlood() {
    QString problem;
    peer_ = computers_.connectPeer(problem);
    QVERIFY2(peer_, qPrintable(problem));
    int pieces = 0;
    const QString flooded = floodWhileTyping(ChatPieces, &ChatPiece, "{5,5}", pieces);
    QVERIFY2(flooded.isEmpty(), qPrintable(flooded));
    ExpectedGame game;
    game.place(5, 5);
    const QString shown = WaitUntilFine(
        [&] { return game.differenceFrom(program_->board(), program_->coveringBoard()); }, 60000);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    const QString bounded = memoryStayedBounded("the chat");
    QVERIFY2(bounded.isEmpty(), qPrintable(bounded));

    // The chat area keeps the latest of it: whole, in order, up to the last byte.
    QByteArray saved = program_->saveChat(QStringLiteral("flood.txt"));
    QVERIFY2(saved.endsWith("\r\n"), saved.right(100).constData());
    saved.replace("\r\n", "");
    QVERIFY2(saved.size() >= 900 * 1000, qPrintable(QString::number(saved.size())));
    QByteArray tail;
    for (int i = pieces - 1; tail.size() < saved.size(); --i)
        tail.prepend(ChatPiece(i));
    QVERIFY2(tail.endsWith(saved), "the chat kept is not the end of what was sent");
    QVERIFY(program_->boxes().isEmpty());
}

void TestE2eFloods::moveFlood() {
    QString problem;
    peer_ = computers_.connectPeer(problem);
    QVERIFY2(peer_, qPrintable(problem));
    int games = 0;
    const QString flooded = floodWhileTyping(MoveGames, &MoveGame, LastGameText(), games);
    QVERIFY2(flooded.isEmpty(), qPrintable(flooded));
    // Only the moves in the order sent leave this board.
    ExpectedGame game;
    for (const QPoint& move : LastGame)
        QVERIFY(game.place(move.x(), move.y()));
    const QString shown = WaitUntilFine(
        [&] { return game.differenceFrom(program_->board(), program_->coveringBoard()); }, 60000);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    const QString bounded = memoryStayedBounded("the moves");
    QVERIFY2(bounded.isEmpty(), qPrintable(bounded));
    QVERIFY(program_->boxes().isEmpty());

    // It is the player's turn, and the move reaches the peer.
    QVERIFY(game.place(1, 25));
    QVERIFY(program_->clickCell(1, 25).isEmpty());
    QCOMPARE(peer_->receive(6), QByteArray("{1,25}"));
}

QTEST_GUILESS_MAIN(TestE2eFloods)
#include "tst_e2e_floods.moc"
