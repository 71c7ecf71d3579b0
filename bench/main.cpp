// Measures the program against the baselines it is judged by and prints one table.
// Names on the command line (board, trip, flood, startup) pick parts, e.g. to run one under a
// profiler; with none, all run. With --peer it is the far side of the round trips.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstring>

#include "app/unit1.h"
#include "bench/boardbench.h"
#include "bench/childprocess.h"
#include "bench/netbench.h"
#include "bench/resulttable.h"
#include "bench/startupbench.h"
#include "platform/painttransport.h"

namespace {

void Progress(const char* step) {
    std::fprintf(stderr, "bench: %s\n", step);
}

// An X server of the benchmark's own, on a display number the server itself has found free and
// taken, so that nothing else on this computer draws on it or is drawn over.
bool StartDisplay(ChildProcess& server) {
    const QByteArray number = server.start(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        std::chrono::seconds(20));
    if (number.isEmpty() || number.toInt() < 0)
        return false;
    qputenv("DISPLAY", ":" + number);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Every window here and every program started from here shows on that server, as a
    // player's would. The far side of the round trips shares it.
    const bool peer = argc > 1 && std::strcmp(argv[1], "--peer") == 0;
    ChildProcess display;
    if (!peer && !StartDisplay(display)) {
        std::fprintf(stderr, "bench: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The windows measured here are set up as the program sets up its own.
    PreferPlainPaintTransport();
    QApplication app(argc, argv);
    if (peer)
        return RunPeer();
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&](const char* part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };
    // No 01.mp3 to open on connecting, and nothing left behind.
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    constexpr int games = 3;
    BoardFigures board;
    FloorFigures floor;
    if (wanted("board")) {
        Progress("the floor");
        floor = MeasureFloor(QStringLiteral(FLOOR_BINARY));
        Progress("receive path, FindWinner, PaintBoard");
        TForm1 window(0, 0);
        window.show();
        board = MeasureBoard(window, games);
    }
    RoundTripFigures trip;
    if (wanted("trip")) {
        Progress("move round trip and echo");
        trip = MeasureRoundTrips(games);
    }
    FloodFigures flood;
    if (wanted("flood")) {
        Progress("flood");
        flood = MeasureFlood();
    }
    StartupFigures startup;
    if (wanted("startup")) {
        Progress("start-up and memory");
        startup = MeasureStartup(QStringLiteral(LAUNCH_BINARY), QStringLiteral(TAVLINOR_BINARY),
                                 QStringLiteral(MINIMAL_QT_BINARY), 9);
    }

    const QString us = QStringLiteral("us");
    const QString ms = QStringLiteral("ms");
    const QString mib = QStringLiteral("MiB");
    const ResultTable::Against copy{QStringLiteral("QImage 350x350 copy"), board.imageCopy};
    const ResultTable::Against floorBoth{QStringLiteral("the floor: cell + line"), floor.both};
    const ResultTable::Against bare{QStringLiteral("bare widget"), startup.bareMs};
    ResultTable table;
    if (wanted("board")) {
        table.compare(QStringLiteral("Received move: handler + loop turn + X sync"),
                      board.receiveMoveWithLoopTurn, us,
                      {{floorBoth.baseline, floorBoth.value, 2.0}, copy},
                      board.note.isEmpty() ? floor.note : board.note);
        table.compare(QStringLiteral("Received move: handler alone"), board.receiveMove, us,
                      {floorBoth, copy});
        table.compare(QStringLiteral("Received chat line: handler + loop turn + X sync"),
                      board.receiveChatLine, us, {floorBoth, copy});
        table.compare(QStringLiteral("The floor: one cell + one move-list line, X sync"),
                      floor.both, us, {copy});
        table.compare(QStringLiteral("  the cell alone"), floor.cell, us, {copy});
        table.compare(QStringLiteral("  the line alone"), floor.line, us, {copy});
        table.compare(QStringLiteral("PaintBoard after a move, X sync"), board.paintMove, us,
                      {copy});
        table.compare(QStringLiteral("PaintBoard after a new game, X sync"), board.paintNewGame, us,
                      {copy});
        table.figure(QStringLiteral("FindWinner, full board without a five"), board.findWinner, us);
    }
    if (wanted("trip")) {
        const ResultTable::Against echo{QStringLiteral("QTcpSocket echo, 7 bytes"), trip.echo, 8.0};
        if (wanted("board"))
            table.compare(QStringLiteral("Move round trip between two copies"), trip.moveRoundTrip,
                          us, {echo, floorBoth, copy}, trip.note);
        else
            table.compare(QStringLiteral("Move round trip between two copies"), trip.moveRoundTrip,
                          us, {echo}, trip.note);
    }
    if (wanted("startup")) {
        const QString mainWindow = QStringLiteral("QMainWindow + QLabel");
        table.compare(QStringLiteral("Start-up until mapped and listening"), startup.programMs, ms,
                      {{mainWindow, startup.mainWindowMs, 1.1}, bare}, startup.note);
        table.compare(
            QStringLiteral("Peak memory (max RSS)"), startup.programMiB, mib,
            {{mainWindow, startup.mainWindowMiB, 1.15}, {bare.baseline, startup.bareMiB}});
    }
    if (wanted("flood")) {
        table.figure(QStringLiteral("Flood of 100,000 messages: total"), flood.totalMs, ms,
                     std::nullopt, flood.note);
        table.figure(QStringLiteral("Flood: longest gap between loop turns"), flood.longestGapMs,
                     ms, 100.0);
        table.addNote(
            QStringLiteral("The flood sent %1 chat lines, each followed by a move or a new game; "
                           "the chat area then held %2 lines, and the loop turned %3 times%4.")
                .arg(flood.chatLinesSent)
                .arg(flood.chatLinesShown)
                .arg(flood.loopTurns)
                .arg(flood.boxes > 0 ? QStringLiteral("; %1 boxes opened").arg(flood.boxes)
                                     : QString()));
    }
    table.addNote(QStringLiteral("Medians; start-up and memory over 9 runs each. Every figure "
                                 "was measured on Xvfb, in this one run."));
    QTextStream(stdout) << table.text();
    return 0;
}
