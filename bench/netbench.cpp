#include "bench/netbench.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "app/unit1.h"
#include "bench/benchclock.h"
#include "bench/busygame.h"
#include "bench/childprocess.h"
#include "net/movetext.h"
#include "platform/codepage.h"
#include "platform/linelist.h"
#include "platform/serversocket.h"
#include "support/boardpress.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"
#include "support/rawpeer.h"

namespace {

constexpr int FloodMessages = 100000;

QWidget* BoardOf(const TForm1& window) {
    return window.findChild<QWidget*>(QStringLiteral("Image1"));
}

void Press(const TForm1& window, QPoint cell) {
    PressAt(BoardOf(window), CellMiddle(cell));
}

// Lets what is waiting run, paints included, so that none of it lands in the next sample.
void Settle() {
    RunEventsFor(std::chrono::milliseconds(1));
}

bool Shows(const TForm1& window, QPoint cell) {
    return window.Board.CellAt(cell.x(), cell.y()) != Empty;
}

// Sends back whatever its connections read.
void Echo(QTcpServer& server) {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // The same as the program's own endpoints ask for.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QIODevice::readyRead, socket,
                         [socket] { socket->write(socket->readAll()); });
    }
}

// The far side of the round trips: this program again, in peer mode, so that the two windows
// paint at the same time as two computers would, not one after the other in one thread. Reads
// back the ports its window and its echo listen on.
struct FarSide {
    bool start() {
        const QList<QByteArray> ports =
            process
                .start({QCoreApplication::applicationFilePath().toStdString(), "--peer"},
                       std::chrono::seconds(20))
                .split(' ');
        if (ports.size() != 2)
            return false;
        windowPort = static_cast<quint16>(ports[0].toUInt());
        echoPort = static_cast<quint16>(ports[1].toUInt());
        return windowPort != 0 && echoPort != 0;
    }

    ChildProcess process;
    quint16 windowPort = 0;
    quint16 echoPort = 0;
};

std::optional<double> EchoRoundTrip(QTcpSocket& client) {
    static const QByteArray move("{12,13}");
    const auto start = BenchClock::now();
    client.write(move);
    if (!SpinUntil([&] { return client.bytesAvailable() >= move.size(); }))
        return std::nullopt;
    const auto done = BenchClock::now();
    client.readAll();
    return MicrosecondsBetween(start, done);
}

// Chat lines and moves by turns, a new game whenever the board is full; ends with a chat line.
struct Flood {
    QByteArray bytes;
    int chatLines = 0;
    qsizetype chatCharacters = 0;
};

Flood FloodBytes() {
    const std::vector<QPoint> game = BusyGame();
    Flood flood;
    std::size_t next = 0;
    for (int i = 0; i < FloodMessages; ++i) {
        if (i % 2 == 1) {
            const QString line = QStringLiteral("Петя: сообщение номер %1").arg(i);
            flood.bytes += ToCodePage(line);
            ++flood.chatLines;
            flood.chatCharacters += line.size();
        } else if (next == game.size()) {
            flood.bytes += NewGameText;
            next = 0;
        } else {
            flood.bytes += ToCodePage(MoveText(game[next].x(), game[next].y()));
            ++next;
        }
    }
    return flood;
}

} // namespace

int RunPeer() {
    ModalWatcher watcher;
    TForm1 peer(0, 0);
    peer.show();
    QTcpServer echo;
    if (!echo.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&echo, &QTcpServer::newConnection, &echo, [&echo] { Echo(echo); });
    std::printf("%u %u\n", peer.serverSocket()->localPort(), echo.serverPort());
    std::fflush(stdout);
    // Answers each move of the other side with the next cell of the game at once. Busy, as the
    // other side waits, so that both wake up alike for moves and for the echo.
    const std::vector<QPoint> game = BusyGame();
    for (;;) {
        QCoreApplication::processEvents();
        const std::size_t count = static_cast<std::size_t>(peer.Board.MoveCount);
        if (count % 2 == 1 && count < game.size() && !Shows(peer, game[count]))
            Press(peer, game[count]);
    }
}

RoundTripFigures MeasureRoundTrips(int games) {
    RoundTripFigures figures;
    FarSide far;
    if (!far.start()) {
        figures.note = QStringLiteral("the peer process did not start");
        return figures;
    }
    ModalWatcher watcher;
    const std::unique_ptr<TForm1> window = TestWindow();
    TForm1& mover = *window;
    mover.show();
    PressConnect(mover, watcher, QStringLiteral("127.0.0.1"), far.windowPort);
    QTcpSocket echo;
    echo.connectToHost(QHostAddress::LocalHost, far.echoPort);
    if (!SpinUntil([&] {
            return mover.StatusText().startsWith(QStringLiteral("Connected to: ")) &&
                   echo.state() == QAbstractSocket::ConnectedState;
        })) {
        figures.note = QStringLiteral("the windows did not link");
        return figures;
    }
    echo.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Settle();

    const std::vector<QPoint> game = BusyGame();
    std::vector<double> trips;
    std::vector<double> echoes;
    // The first game warms up and is not counted; echoes and moves take turns in every game, so
    // that both see the machine in the same state.
    for (int round = 0; round <= games; ++round) {
        for (std::size_t i = 0; i + 1 < game.size(); i += 2) {
            Settle();
            const std::optional<double> bare = EchoRoundTrip(echo);
            Settle();
            const auto start = BenchClock::now();
            Press(mover, game[i]);
            if (!SpinUntil([&] { return Shows(mover, game[i + 1]); })) {
                figures.note = QStringLiteral("an answer did not come back");
                return figures;
            }
            const auto done = BenchClock::now();
            if (round > 0 && bare) {
                trips.push_back(MicrosecondsBetween(start, done));
                echoes.push_back(*bare);
            }
        }
        // The peer clears its board before it reads the next move: the messages keep their order.
        mover.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    }
    if (!watcher.boxes.isEmpty())
        figures.note = QStringLiteral("%1 boxes opened").arg(watcher.boxes.size());
    figures.moveRoundTrip = Median(trips);
    figures.echo = Median(echoes);
    return figures;
}

FloodFigures MeasureFlood() {
    FloodFigures figures;
    ModalWatcher watcher;
    const std::unique_ptr<TForm1> window = TestWindow();
    window->show();
    RawPeer peer;
    if (!peer.connectTo(*window)) {
        figures.note = QStringLiteral("the peer did not connect");
        return figures;
    }
    RunEventsFor(std::chrono::milliseconds(100));
    const Flood flood = FloodBytes();
    figures.chatLinesSent = flood.chatLines;
    const LineList* chat = window->findChild<LineList*>(QStringLiteral("memo1"));
    // Characters of the chat lines counted so far, and how many lines they came from.
    qsizetype shown = 0;
    int counted = 0;

    QEventLoop loop;
    QTimer turn;
    turn.setInterval(0);
    BenchClock::time_point previous = BenchClock::now();
    double longest = 0.0;
    const auto start = BenchClock::now();
    BenchClock::time_point finished;
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        const auto now = BenchClock::now();
        longest = std::max(longest, MicrosecondsBetween(previous, now));
        previous = now;
        ++figures.loopTurns;
        // Every character of every chat line has shown, however the reads cut the lines; the
        // lines are only ever added to.
        for (; counted < chat->lineCount(); ++counted)
            shown += chat->lines()[counted].size();
        if (shown >= flood.chatCharacters) {
            finished = now;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        figures.note = QStringLiteral("the last chat line had not shown after 120 s");
        loop.quit();
    });
    turn.start();
    limit.start(120000);
    peer.send(flood.bytes);
    loop.exec();
    if (figures.note.isEmpty()) {
        figures.totalMs = MicrosecondsBetween(start, finished) / 1000.0;
        figures.longestGapMs = longest / 1000.0;
    }
    figures.chatLinesShown = chat->lineCount();
    figures.boxes = static_cast<int>(watcher.boxes.size());
    return figures;
}
