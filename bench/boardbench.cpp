#include "bench/boardbench.h"

#include <QCoreApplication>
#include <QImage>

#include "app/unit1.h"
#include "bench/benchclock.h"
#include "bench/busygame.h"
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

} // namespace

BoardFigures MeasureBoard(TForm1& window, int games) {
    BoardFigures figures;
    // No box is due, since no five is ever made; one would stop the run without this.
    ModalWatcher watcher;
    const std::vector<QPoint> game = BusyGame();

    QByteArray pending;
    std::vector<double> handler;
    std::vector<double> withTurn;
    // The first game warms caches and the move list's layout; it is not counted.
    for (int round = 0; round <= games; ++round) {
        Receive(window, pending, NewGameText);
        QCoreApplication::processEvents();
        for (const QPoint cell : game) {
            const QByteArray bytes = ToCodePage(MoveText(cell.x(), cell.y()));
            const auto start = BenchClock::now();
            Receive(window, pending, bytes);
            const auto handled = BenchClock::now();
            QCoreApplication::processEvents();
            const auto turned = BenchClock::now();
            if (round > 0) {
                handler.push_back(MicrosecondsBetween(start, handled));
                withTurn.push_back(MicrosecondsBetween(start, turned));
            }
        }
        if (window.Board.MoveCount != static_cast<int>(game.size()) ||
            window.Board.FindWinner() != 0)
            figures.note = QStringLiteral("the received game did not fill the board");
    }
    if (figures.note.isEmpty()) {
        figures.receiveMove = Median(handler);
        figures.receiveMoveWithLoopTurn = Median(withTurn);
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
    // between two cells, so that every paint has a changed board to show, as after a move.
    window.Board.Cells = busy.Cells;
    const QPoint lastMoves[] = {game[game.size() - 1], game[game.size() - 2]};
    std::vector<double> paints;
    for (int i = 0; i < repeats; ++i) {
        window.Board.LastX = lastMoves[i % 2].x();
        window.Board.LastY = lastMoves[i % 2].y();
        const auto start = BenchClock::now();
        window.PaintBoard();
        const auto done = BenchClock::now();
        paints.push_back(MicrosecondsBetween(start, done));
    }
    figures.paintBoard = Median(paints);
    return figures;
}
