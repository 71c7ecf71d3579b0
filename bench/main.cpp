// Measures the program against the baselines it is judged by and prints one table.
// Names on the command line (board, trip, flood, startup) pick parts, e.g. to run one under a
// profiler; with none, all run. With --peer it is the far side of the round trips.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "app/unit1.h"
#include "bench/boardbench.h"
#include "bench/netbench.h"
#include "bench/resulttable.h"
#include "bench/startupbench.h"

namespace {

void Progress(const char* step) {
    std::fprintf(stderr, "bench: %s\n", step);
}

} // namespace

int main(int argc, char* argv[]) {
    // The windows measured here need no screen; the programs started for start-up get DISPLAY.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1);
    if (parts.value(0) == QLatin1String("--peer"))
        return RunPeer();
    const auto wanted = [&](const char* part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };
    // No 01.mp3 to open on connecting, and nothing left behind.
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    constexpr int games = 3;
    BoardFigures board;
    if (wanted("board")) {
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
    const QString copy = QStringLiteral("QImage 350x350 copy");
    const QString minimal = QStringLiteral("minimal Qt Widgets program");
    const QString labelled = QStringLiteral("minimal program + one QLabel");
    ResultTable table;
    if (wanted("board")) {
        table.add({QStringLiteral("Receive path per move (median)"), board.receiveMove, us, copy,
                   board.imageCopy, 3.0, board.note});
        table.add({QStringLiteral("  same, with the loop turn that paints the rest"),
                   board.receiveMoveWithLoopTurn, us, copy, board.imageCopy, std::nullopt,
                   QString()});
        table.add({QStringLiteral("FindWinner, full board without a five"), board.findWinner, us,
                   QString(), std::nullopt, std::nullopt, QString()});
        table.add({QStringLiteral("PaintBoard, full board"), board.paintBoard, us, QString(),
                   std::nullopt, std::nullopt, QString()});
    }
    if (wanted("trip"))
        table.add({QStringLiteral("Move round trip over loopback (median)"), trip.moveRoundTrip, us,
                   QStringLiteral("QTcpSocket echo, 7 bytes"), trip.echo, 1.5, trip.note});
    if (wanted("startup")) {
        table.add({QStringLiteral("Start-up until shown and listening (median)"), startup.programMs,
                   QStringLiteral("ms"), minimal, startup.minimalMs, 1.3, startup.note});
        table.add({QStringLiteral("  against the minimal program showing text"), startup.programMs,
                   QStringLiteral("ms"), labelled, startup.labelMs, std::nullopt, QString()});
        table.add({QStringLiteral("Peak memory (max RSS, median)"), startup.programMiB,
                   QStringLiteral("MiB"), minimal, startup.minimalMiB, 1.3, QString()});
        table.add({QStringLiteral("  against the minimal program showing text"), startup.programMiB,
                   QStringLiteral("MiB"), labelled, startup.labelMiB, std::nullopt, QString()});
    }
    if (wanted("flood")) {
        table.add({QStringLiteral("Flood of 100,000 messages: total"), flood.totalMs,
                   QStringLiteral("ms"), QString(), std::nullopt, std::nullopt, flood.note});
        table.add({QStringLiteral("Flood: longest gap between loop turns"), flood.longestGapMs,
                   QStringLiteral("ms"), QString(), std::nullopt, 100.0, QString()});
        table.addNote(
            QStringLiteral("The flood sent %1 chat lines, each followed by a move or a new game; "
                           "the chat area then held %2 lines, and the loop turned %3 times%4.")
                .arg(flood.chatLinesSent)
                .arg(flood.chatLinesShown)
                .arg(flood.loopTurns)
                .arg(flood.boxes > 0 ? QStringLiteral("; %1 boxes opened").arg(flood.boxes)
                                     : QString()));
    }
    QTextStream(stdout) << table.text();
    return 0;
}
