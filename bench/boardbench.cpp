#include "bench/boardbench.h"

#include <QCoreApplication>
#include <QImage>

#include "app/unit1.h"
#include "bench/benchclock.h"
#include "bench/busygame.h"
#include "bench/childprocess.h"
#include "bench/xsync.h"
#include "board/boardpicture.h"
#include "net/messagesplitter.h"
#include "net/movetext.h"
#include "platform/codepage.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "support/modalwatcher.h"

namespace {

// What a connection's read handler does with bytes it has just read.
void Receive(TForm1& window, QByteArray& pending, const QByteArray& bytes) {
    pending.append(bytes);
    while (const std::optional<QByteArray> message = TakeMessage(pending))
        Guarded([&] { window.HandleReceivedText(FromCodePage(*message)); });
}

// Keeps the compiler from dropping work whose result nobody reads.
volatile std::uint64_t Sink = 0;

// The next turn of the event loop, which paints whatever is left to paint, until the X server
// has put it on the screen.
void TurnAndSync() {
    QCoreApplication::processEvents();
    SyncWithX();
}

} // namespace

BoardFigures MeasureBoard(TForm1& window, int games) {
    BoardFigures figures;
    // No box is due, since no five is ever made; one would stop the run without this.
    ModalWatcher watcher;
    const std::vector<QPoint> game = BusyGame();

    QByteArray pending;
    std::vector<double> handler;
    std::vector<double> withTurn;
    std::vector<double> chat;
    // The first game warms caches and the move list's layout; it is not counted.
    for (int round = 0; round <= games; ++round) {
        Receive(window, pending, NewGameText);
        TurnAndSync();
        for (std::size_t i = 0; i < game.size(); ++i) {
            const QByteArray bytes = ToCodePage(MoveText(game[i].x(), game[i].y()));
            const auto start = BenchClock::now();
            Receive(window, pending, bytes);
            const auto handled = BenchClock::now();
            TurnAndSync();
            const auto turned = BenchClock::now();
            if (round > 0) {
                handler.push_back(MicrosecondsBetween(start, handled));
                withTurn.push_back(MicrosecondsBetween(start, turned));
            }
            // A chat line between every other pair of moves, as players talk while they play.
            if (i % 4 != 1)
                continue;
            const QByteArray line = ToCodePage(QStringLiteral("Петя: ход %1, думаю").arg(i));
            const auto said = BenchClock::now();
            Receive(window, pending, line);
            TurnAndSync();
            if (round > 0)
                chat.push_back(MicrosecondsBetween(said, BenchClock::now()));
        }
        if (window.Board.MoveCount != static_cast<int>(game.size()) ||
            window.Board.FindWinner() != 0)
            figures.note = QStringLiteral("the received game did not fill the board");
    }
    if (figures.note.isEmpty()) {
        figures.receiveMove = Median(handler);
        figures.receiveMoveWithLoopTurn = Median(withTurn);
        figures.receiveChatLine = Median(chat);
    }

    const int repeats = 2000;
    QImage original(BoardPixels, BoardPixels, QImage::Format_RGB32);
    original.fill(Qt::darkGray);
    std::vector<double> copies;
    for (int i = 0; i < repeats; ++i) {
        const auto start = BenchClock::now();
        const QImage copy = original.copy();
        const auto done = BenchClock::now();
        Sink = Sink + copy.constBits()[i % copy.sizeInBytes()];
        copies.push_back(MicrosecondsBetween(start, done));
    }
    figures.imageCopy = Median(copies);

    const pole busy = BusyBoard();
    std::vector<double> scans;
    for (int i = 0; i < repeats; ++i) {
        const auto start = BenchClock::now();
        const std::int32_t winner = busy.FindWinner();
        const auto done = BenchClock::now();
        Sink = Sink + static_cast<std::uint64_t>(winner);
        scans.push_back(MicrosecondsBetween(start, done));
    }
    figures.findWinner = Median(scans);

    // The cells only: the window's move counter callback stays as it is. The last move moves
    // between two cells, as after a move; every other time the board is emptied, as by a new game.
    const QPoint lastMoves[] = {game[game.size() - 1], game[game.size() - 2]};
    std::vector<double> moved;
    std::vector<double> emptied;
    for (int i = 0; i < repeats; ++i) {
        const bool empty = i % 4 == 3;
        window.Board.Cells = empty ? decltype(busy.Cells){} : busy.Cells;
        window.Board.LastX = empty ? 0 : lastMoves[i % 2].x();
        window.Board.LastY = empty ? 0 : lastMoves[i % 2].y();
        const auto start = BenchClock::now();
        window.PaintBoard();
        SyncWithX();
        const auto done = BenchClock::now();
        // The paint before an emptied board's and the one after it redraw the whole board too.
        if (empty)
            emptied.push_back(MicrosecondsBetween(start, done));
        else if (i % 4 == 1)
            moved.push_back(MicrosecondsBetween(start, done));
    }
    figures.paintMove = Median(moved);
    figures.paintNewGame = Median(emptied);
    return figures;
}

FloorFigures MeasureFloor(const QString& program) {
    FloorFigures figures;
    ChildProcess floor;
    const QList<QByteArray> medians =
        floor.start({program.toStdString()}, std::chrono::minutes(2)).split(' ');
    if (medians.size() != 3) {
        figures.note = QStringLiteral("the floor program gave no figures");
        return figures;
    }
    figures.cell = medians[0].toDouble();
    figures.line = medians[1].toDouble();
    figures.both = medians[2].toDouble();
    return figures;
}
