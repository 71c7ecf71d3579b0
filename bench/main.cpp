// SPDX-License-Identifier: MIT
// Measures the program as a player sees it, against baselines measured in the same run, and
// prints one table. Every copy runs on a "computer" of its own (a network namespace) with an X
// server of its own; what it shows is read back from that server, and presses and keys reach it
// through XTest. Names on the command line (move, trip, flood, startup) pick parts; with none,
// all run. Exits with 1 when a goal was missed or a row could not be measured.
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "bench/benchclock.h"
#include "bench/resulttable.h"
#include "bench/samecpus.h"
#include "bench/screenprobe.h"
#include "bench/startupbench.h"
#include "e2e/owncomputers.h"
#include "e2e/programcopy.h"
#include "e2e/virtualdisplay.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "net/messagesplitter.h"
#include "net/receivedmessage.h"
#include "support/rawconnection.h"

namespace {

using namespace std::chrono_literals;

// The floors listen here, beside the program on port 1024: the one that paints each move, and
// the one that paints once per read.
constexpr quint16 FloorPort = 1025;
constexpr quint16 PerReadFloorPort = 1026;
const QString AddressA = QStringLiteral("10.199.0.1");
const QString AddressB = QStringLiteral("10.199.0.2");
// What a single sample may take before the row counts as not measured.
constexpr auto SampleLimit = 10s;
// The move and the click rows: rounds of a few games each, program and floor taking turns move
// by move, so that the spread from round to round shows what the row can tell apart.
constexpr int Rounds = 8;
constexpr int GamesPerRound = 2;

// Pools the rounds' samples, and keeps each round's ratio of the medians.
struct Pooled {
    std::vector<double> program;
    std::vector<double> floor;
    std::vector<double> ratios;

    void add(const std::vector<double>& programRound, const std::vector<double>& floorRound) {
        program.insert(program.end(), programRound.begin(), programRound.end());
        floor.insert(floor.end(), floorRound.begin(), floorRound.end());
        const Spread p = Spread::Of(programRound);
        const Spread f = Spread::Of(floorRound);
        if (p.median && f.median && *f.median > 0.0)
            ratios.push_back(*p.median / *f.median);
    }
};

void Progress(const QString& step) {
    QTextStream(stderr) << "bench: " << step << Qt::endl;
}

// The floor program (floor.cpp) on a computer and a display.
class FloorCopy {
public:
    FloorCopy(const VirtualDisplay& display, const NetworkNamespace& network)
        : display_(display)
        , network_(network) {}
    ~FloorCopy() { EndProcess(process_); }
    FloorCopy(const FloorCopy&) = delete;
    FloorCopy& operator=(const FloorCopy&) = delete;

    // Listens on `port`, or calls `peer` there; empty once its window shows. `perRead` paints
    // once per read instead of once per move.
    QString start(const QString& peer = {}, quint16 port = FloorPort, bool perRead = false) {
        process_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = display_.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_->setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral("netns"), QStringLiteral("exec"), network_.name(),
                              QStringLiteral(FLOOR_BINARY)};
        if (perRead)
            arguments << QStringLiteral("--per-read");
        arguments << QString::number(port);
        if (!peer.isEmpty())
            arguments << peer;
        process_->setProgram(QStringLiteral("ip"));
        process_->setArguments(arguments);
        process_->setStandardInputFile(QProcess::nullDevice());
        DieWithParent(*process_);
        process_->start();
        const QList<QRect> windows = display_.waitForWindows(QStringLiteral("^Floor$"), 1, 30000);
        if (windows.size() != 1)
            return QStringLiteral("the floor's window did not open");
        origin_ = windows.first().topLeft();
        return {};
    }

    // `ip netns exec` becomes the floor itself, so this is the floor's.
    qint64 pid() const { return process_ ? process_->processId() : 0; }

    // Where the floor has the control of that name in the program's layout, on the screen.
    QRect place(const WindowLayout& layout, const QString& control) const {
        return layout.control(control).translated(origin_);
    }

private:
    const VirtualDisplay& display_;
    const NetworkNamespace& network_;
    std::unique_ptr<QProcess> process_;
    QPoint origin_;
};

// A window being measured, wherever it runs: where its board and move list are on its screen.
struct Shown {
    QRect board;
    QRect moveList;

    QRect cell(int x, int y) const {
        return {board.left() + 14 * (x - 1), board.top() + 14 * (y - 1), 14, 14};
    }
    // The left edge of the move list, where every line starts: a new line changes it, whether
    // the list grows or scrolls.
    QRect lineStarts() const {
        return {moveList.left() + 2, moveList.top() + 2, 16, moveList.height() - 4};
    }
};

// A game of a hundred moves that ends in no five: four rows filled from the left, each mark
// after the other kind.
QPoint GameMove(int index) {
    return {index % 25 + 1, index / 25 + 1};
}
constexpr int GameMoves = 100;

QByteArray MoveText(QPoint cell) {
    return QStringLiteral("{%1,%2}").arg(cell.x()).arg(cell.y()).toLatin1();
}

// What one subject of a row needs to show a move: the bytes go to `peer`, the screen is read
// on `screen`.
struct Receiver {
    RawConnection* peer;
    ScreenProbe* screen;
    Shown shown;
    std::vector<double> samples;
};

// Sends `bytes` and waits until every area shows something new; the microseconds it took, or
// nothing when the screen never changed.
std::optional<double> SendUntilShown(RawConnection& peer, ScreenProbe& screen,
                                     const QByteArray& bytes, const std::vector<QRect>& areas) {
    screen.waitForStill(areas);
    const std::vector<QByteArray> before = screen.pixels(areas);
    const auto start = BenchClock::now();
    if (!peer.send(bytes))
        return std::nullopt;
    if (!screen.waitForChange(areas, before, SampleLimit))
        return std::nullopt;
    return MicrosecondsBetween(start, BenchClock::now());
}

// Presses `cell` on one screen and waits until the other shows it.
std::optional<double> PressUntilShown(ScreenProbe& pressed, const Shown& pressedShown,
                                      ScreenProbe& peer, const Shown& peerShown, QPoint cell) {
    const std::vector<QRect> areas{peerShown.cell(cell.x(), cell.y())};
    peer.waitForStill(areas);
    const std::vector<QByteArray> before = peer.pixels(areas);
    const auto start = BenchClock::now();
    pressed.press(pressedShown.cell(cell.x(), cell.y()).center());
    if (!peer.waitForChange(areas, before, SampleLimit))
        return std::nullopt;
    return MicrosecondsBetween(start, BenchClock::now());
}

struct Computers {
    WindowLayout layout;
    std::unique_ptr<NetworkNamespace> a;
    std::unique_ptr<NetworkNamespace> b;
    // One display for each window measured, so none waits for another's server.
    std::vector<std::unique_ptr<VirtualDisplay>> displays;
    std::vector<std::unique_ptr<ScreenProbe>> probes;

    QString start() {
        OwnComputers made = MakeOwnComputers(layout, a, QStringLiteral("bcha"), AddressA, b,
                                             QStringLiteral("bchb"), AddressB);
        if (!made.skip.isEmpty())
            return made.skip;
        return made.failure;
    }

    // A fresh display and the probe that reads it; empty on success.
    QString addDisplay() {
        displays.push_back(std::make_unique<VirtualDisplay>());
        if (const QString started = displays.back()->start(); !started.isEmpty())
            return started;
        probes.push_back(std::make_unique<ScreenProbe>());
        return probes.back()->open(displays.back()->name());
    }
};

Shown ShownBy(const ProgramCopy& copy) {
    return {copy.place(QStringLiteral("Image1")), copy.place(QStringLiteral("RichEdit1"))};
}

Shown ShownBy(const FloorCopy& floor, const WindowLayout& layout) {
    return {floor.place(layout, QStringLiteral("Image1")),
            floor.place(layout, QStringLiteral("RichEdit1"))};
}

struct MoveFigures {
    std::vector<double> program;
    std::vector<double> floor;
    QString note;
};

// The program and the floor each get the same games from a plain socket on the other
// computer, a move of one and a move of the other in turn; each sample lasts from the write
// until the cell and the new line are both on the screen. The connections stay from round to
// round, each round a few games.
class ReceivedMoves {
public:
    ReceivedMoves(Computers& computers, ProgramCopy& program, FloorCopy& floor,
                  ScreenProbe& programScreen, ScreenProbe& floorScreen) {
        toProgram_ = RawConnection::ConnectFrom(*computers.b, AddressA, 1024, problem_);
        if (toProgram_)
            toFloor_ = RawConnection::ConnectFrom(*computers.b, AddressA, FloorPort, problem_);
        receivers_[0] = {toProgram_.get(), &programScreen, ShownBy(program), {}};
        receivers_[1] = {toFloor_.get(), &floorScreen, ShownBy(floor, computers.layout), {}};
    }

    // With `warmUp`, a first game that warms both up and is not counted.
    MoveFigures round(int games, bool warmUp) {
        MoveFigures figures;
        if (!toFloor_) {
            figures.note = problem_;
            return figures;
        }
        for (Receiver& receiver : receivers_)
            receiver.samples.clear();
        for (int game = warmUp ? 0 : 1; game <= games; ++game) {
            for (Receiver& receiver : receivers_) {
                const QRect first = receiver.shown.cell(GameMove(0).x(), GameMove(0).y());
                if (game > 0 && !SendUntilShown(*receiver.peer, *receiver.screen, "{new}",
                                                {first, receiver.shown.lineStarts()})) {
                    figures.note = QStringLiteral("a new game never showed");
                    return figures;
                }
            }
            for (int move = 0; move < GameMoves; ++move) {
                const QPoint cell = GameMove(move);
                // Each takes the lead in turn.
                for (int turn = 0; turn < 2; ++turn) {
                    Receiver& receiver = receivers_[(move + turn) % 2];
                    const std::optional<double> took = SendUntilShown(
                        *receiver.peer, *receiver.screen, MoveText(cell),
                        {receiver.shown.cell(cell.x(), cell.y()), receiver.shown.lineStarts()});
                    if (!took) {
                        figures.note = QStringLiteral("move %1 never showed whole").arg(move);
                        return figures;
                    }
                    if (game > 0)
                        receiver.samples.push_back(*took);
                }
            }
        }
        figures.program = receivers_[0].samples;
        figures.floor = receivers_[1].samples;
        return figures;
    }

private:
    QString problem_;
    std::unique_ptr<RawConnection> toProgram_;
    std::unique_ptr<RawConnection> toFloor_;
    Receiver receivers_[2];
};

// Two windows linked to each other, pressed in turn.
struct Pair {
    ScreenProbe* screens[2];
    Shown shown[2];
    std::vector<double> samples;
    // Starts the next game; empty on success.
    std::function<QString()> newGame;
};

// A press on one of the pair until the other shows the cell, then the other's answer the same
// way; the program's pair and the floor's take turns at every move.
MoveFigures MeasureRoundTrips(Pair& programs, Pair& floors, int games, bool warmUp) {
    MoveFigures figures;
    programs.samples.clear();
    floors.samples.clear();
    for (int game = warmUp ? 0 : 1; game <= games; ++game) {
        for (Pair* pair : {&programs, &floors})
            if (const QString fresh = pair->newGame(); !fresh.isEmpty()) {
                figures.note = fresh;
                return figures;
            }
        for (int move = 0; move < GameMoves; ++move) {
            const int mover = move % 2;
            for (int turn = 0; turn < 2; ++turn) {
                Pair& pair = turn == move / 2 % 2 ? programs : floors;
                const std::optional<double> took = PressUntilShown(
                    *pair.screens[mover], pair.shown[mover], *pair.screens[1 - mover],
                    pair.shown[1 - mover], GameMove(move));
                if (!took) {
                    figures.note =
                        QStringLiteral("press %1 never showed on the peer's screen").arg(move);
                    return figures;
                }
                if (game > 0)
                    pair.samples.push_back(*took);
            }
        }
    }
    figures.program = programs.samples;
    figures.floor = floors.samples;
    return figures;
}

// 100,000 messages: chat lines, each followed by two game messages, which the splitting rule
// keeps apart from it (a move ends a chat line when another follows it); the game messages are
// games of a new game and 99 moves each, and at the end comes a move onto a cell no game takes,
// which shows when everything before it has been played.
constexpr int FloodMessages = 100000;
const QPoint FloodEnd(24, 12);
constexpr int FloodGame = 100;

// The game messages of the flood, counted from 0: a new game, then the moves of GameMove.
QByteArray FloodGameMessage(int index) {
    const int move = index % FloodGame;
    return move == 0 ? QByteArray("{new}") : MoveText(GameMove(move - 1));
}

QByteArray Flood() {
    QByteArray flood;
    int game = 0;
    for (int i = 0; i < (FloodMessages - 1) / 3; ++i) {
        flood += "Guest: message " + QByteArray::number(i) + " of the flood";
        flood += FloodGameMessage(game++);
        flood += FloodGameMessage(game++);
    }
    return flood + MoveText(FloodEnd);
}

// What the flood asks the program to play, as the program's own rules cut and read it.
struct Played {
    int chat = 0;
    int newGames = 0;
    int moves = 0;
    // Moves of the last game before the end move.
    int lastGameMoves = 0;

    static Played By(QByteArray flood) {
        Played played;
        while (const std::optional<QByteArray> message = TakeMessage(flood)) {
            switch (ReadReceivedMessage(*message).kind) {
            case ReceivedMessage::Kind::Nothing:
                break;
            case ReceivedMessage::Kind::Chat:
                ++played.chat;
                break;
            case ReceivedMessage::Kind::NewGame:
                ++played.newGames;
                played.lastGameMoves = 0;
                break;
            case ReceivedMessage::Kind::Move:
                ++played.moves;
                ++played.lastGameMoves;
                break;
            }
        }
        // The end move is not the last game's own.
        --played.lastGameMoves;
        return played;
    }
    int messages() const { return chat + newGames + moves; }
};

// Whether the board shows the last game of the flood and nothing of the one before: its moves
// marked, the cells only the game before took as empty as a cell no game takes.
QString ShowsLastGame(ScreenProbe& screen, const Shown& shown, int moves) {
    const QByteArray empty = screen.pixels(shown.cell(20, 20));
    for (int move = 0; move < FloodGame - 1; ++move) {
        const QPoint cell = GameMove(move);
        const bool marked = screen.pixels(shown.cell(cell.x(), cell.y())) != empty;
        if (marked != (move < moves))
            return QStringLiteral("after the flood, cell %1,%2 was %3")
                .arg(cell.x())
                .arg(cell.y())
                .arg(marked ? QStringLiteral("marked") : QStringLiteral("empty"));
    }
    return {};
}

struct FloodFigures {
    std::vector<double> programMs;
    std::vector<double> floorMs;
    std::vector<double> perReadMs;
    // The longest wait in each flood from a key typed to its letter on the screen, and how many
    // keys were typed in all.
    std::vector<double> longestKeyMs;
    int keys = 0;
    Played played;
    QString note;
};

// One window flooded: where it listens and how it is seen.
struct FloodSubject {
    QString name;
    quint16 port;
    ScreenProbe* screen;
    Shown shown;
    QString display;
    QRect nameField;
    std::vector<double>* ms;
    std::vector<double>* longestKeyMs;
    int* keys;
};

// Sends the flood from a thread of its own and waits until its last cell shows; with `keys`,
// keys go to the name field meanwhile, a letter and its erasure in turn, each once the one
// before it has shown, from the start of the flood to its end.
std::optional<double> FloodOnce(RawConnection& peer, const FloodSubject& subject,
                                const QByteArray& flood, std::vector<double>& keyMs) {
    ScreenProbe& screen = *subject.screen;
    const std::vector<QRect> end{subject.shown.cell(FloodEnd.x(), FloodEnd.y())};
    const std::vector<QByteArray> before = screen.pixels(end);
    std::atomic<bool> shownAll = false;
    std::atomic<bool> typing = false;
    std::thread keys;
    if (subject.longestKeyMs) {
        keys = std::thread([&] {
            ScreenProbe hands;
            if (!hands.open(subject.display).isEmpty()) {
                typing = true;
                return;
            }
            hands.press(subject.nameField.center());
            const std::vector<QRect> field{subject.nameField};
            hands.waitForStill(field);
            // The first key after the press sets the field's caret going: not part of the flood.
            const std::vector<QByteArray> pressed = hands.pixels(field);
            hands.type('w');
            hands.waitForChange(field, pressed, SampleLimit);
            hands.waitForStill(field);
            typing = true;
            for (bool erase = false; !shownAll; erase = !erase) {
                const std::vector<QByteArray> was = hands.pixels(field);
                const auto start = BenchClock::now();
                if (erase)
                    hands.erase();
                else
                    hands.type('w');
                if (!hands.waitForChange(field, was, SampleLimit))
                    return;
                if (!shownAll)
                    keyMs.push_back(MicrosecondsBetween(start, BenchClock::now()) / 1000.0);
                // Whatever else the key brings shows before the next key is typed, so that a
                // change is never taken for the next key's; and a typist's pause: keys answered
                // at once would otherwise come by the thousand, each costing the X server a read
                // of the screen.
                hands.waitForStill(field);
                std::this_thread::sleep_for(5ms);
            }
        });
        SpinUntil([&] { return typing.load(); }, 10s);
    }
    const auto start = BenchClock::now();
    bool sent = true;
    std::thread sender([&] { sent = peer.send(flood, 600000); });
    const bool shownEnd = screen.waitForChange(end, before, 600s);
    const double took = MicrosecondsBetween(start, BenchClock::now()) / 1000.0;
    shownAll = true;
    sender.join();
    if (keys.joinable())
        keys.join();
    if (!sent || !shownEnd)
        return std::nullopt;
    return took;
}

// Each subject's figures go where it points, in `figures`.
void MeasureFloods(Computers& computers, const std::vector<FloodSubject>& subjects, int runs,
                   FloodFigures& figures) {
    const QByteArray flood = Flood();
    figures.played = Played::By(flood);
    if (figures.played.messages() != FloodMessages) {
        figures.note = QStringLiteral("the flood holds %1 messages, not %2")
                           .arg(figures.played.messages())
                           .arg(FloodMessages);
        return;
    }
    std::vector<double> keyMs;
    for (int run = 0; run < runs; ++run) {
        for (const FloodSubject& subject : subjects) {
            QString problem;
            std::unique_ptr<RawConnection> peer =
                RawConnection::ConnectFrom(*computers.b, AddressA, subject.port, problem);
            if (!peer) {
                figures.note = problem;
                return;
            }
            const std::optional<double> took = FloodOnce(*peer, subject, flood, keyMs);
            if (!took) {
                figures.note =
                    subject.name + QStringLiteral(": the flood's last move never showed");
                return;
            }
            subject.screen->waitForStill({subject.shown.board});
            if (const QString shown =
                    ShowsLastGame(*subject.screen, subject.shown, figures.played.lastGameMoves);
                !shown.isEmpty()) {
                figures.note = subject.name + QStringLiteral(": ") + shown;
                return;
            }
            subject.ms->push_back(*took);
            if (subject.longestKeyMs && !keyMs.empty()) {
                subject.longestKeyMs->push_back(*std::max_element(keyMs.begin(), keyMs.end()));
                *subject.keys += static_cast<int>(keyMs.size());
            }
            keyMs.clear();
            // The next flood ends on the same cell: it must start from a board without it.
            if (!SendUntilShown(*peer, *subject.screen, "{new}",
                                {subject.shown.cell(FloodEnd.x(), FloodEnd.y())})) {
                figures.note = QStringLiteral("the board was not cleared after a flood");
                return;
            }
        }
    }
}

QString OnCpus(const SameCpus& cpus) {
    const QString taken = cpus.cpus();
    return taken.isEmpty() ? QString() : QStringLiteral("CPUs %1").arg(taken);
}

} // namespace

int main(int argc, char* argv[]) {
    // This process shows nothing itself; it reads the screens it made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&](const char* part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };
    // No file to open on connecting, and nothing left behind.
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    ResultTable table;
    const QString us = QStringLiteral("us");
    const QString ms = QStringLiteral("ms");
    const QString floorName = QStringLiteral("the floor (floor.cpp)");
    const QString floorPair = QStringLiteral("two floors linked");

    Computers computers;
    QString setUp = computers.start();
    // Displays: 0 the program, 1 the floor, 2 the program's peer, 3 the floor's peer.
    for (int i = 0; i < 4 && setUp.isEmpty(); ++i)
        setUp = computers.addDisplay();
    std::unique_ptr<ProgramCopy> program;
    std::unique_ptr<FloorCopy> floor;
    if (setUp.isEmpty() && (wanted("move") || wanted("trip") || wanted("flood"))) {
        Progress(QStringLiteral("starting the program and the floor"));
        program =
            std::make_unique<ProgramCopy>(*computers.displays[0], *computers.a, computers.layout);
        floor = std::make_unique<FloorCopy>(*computers.displays[1], *computers.a);
        setUp = program->start();
        if (setUp.isEmpty())
            setUp = floor->start();
    }
    const QImage listening = program ? program->statusBar() : QImage();
    const auto backToListening = [&] {
        return WaitUntilFine(
            [&] {
                return program->statusBar() == listening
                           ? QString()
                           : QStringLiteral("the program did not go back to listening");
            },
            30000);
    };

    if (wanted("move")) {
        Pooled pooled;
        QString note = setUp;
        if (setUp.isEmpty()) {
            Progress(QStringLiteral("received moves"));
            {
                const SameCpus cpus({{computers.displays[0]->pid(), computers.displays[1]->pid()},
                                     {program->pid(), floor->pid()}});
                ReceivedMoves moves(computers, *program, *floor, *computers.probes[0],
                                    *computers.probes[1]);
                for (int round = 0; round < Rounds && note.isEmpty(); ++round) {
                    const MoveFigures figures = moves.round(GamesPerRound, round == 0);
                    note = figures.note;
                    pooled.add(figures.program, figures.floor);
                }
                if (note.isEmpty())
                    note = OnCpus(cpus);
            }
            if (const QString back = backToListening(); !back.isEmpty())
                note = back;
        }
        table.add({QStringLiteral("Received move: bytes on the socket until cell and line show"),
                   Spread::Of(pooled.program), us, floorName, Spread::Of(pooled.floor), 1.0, note,
                   pooled.ratios});
    }

    if (wanted("trip")) {
        MoveFigures trips;
        Pooled tripRounds;
        std::unique_ptr<ProgramCopy> peer;
        std::unique_ptr<FloorCopy> floorPeer;
        QString problem = setUp;
        if (problem.isEmpty()) {
            Progress(QStringLiteral("click until the cell shows on the peer's screen"));
            peer = std::make_unique<ProgramCopy>(*computers.displays[2], *computers.b,
                                                 computers.layout);
            floorPeer = std::make_unique<FloorCopy>(*computers.displays[3], *computers.b);
            problem = FirstProblem(
                {[&] { return peer->start(); }, [&] { return floorPeer->start(AddressA); },
                 [&] { return peer->click(QStringLiteral("Button3")); },
                 [&] {
                     return peer->answerDialog(QStringLiteral("^Computer to connect to$"),
                                               AddressA);
                 },
                 [&] {
                     return WaitUntilFine([&] {
                         return program->statusBar() != listening
                                    ? QString()
                                    : QStringLiteral("the peer did not connect");
                     });
                 }});
        }
        if (problem.isEmpty()) {
            // "Новая игра" on the first of a pair, until the second's board is empty again.
            const auto newGame = [](ScreenProbe& pressed, QPoint button, ScreenProbe& other,
                                    const Shown& otherShown) {
                return [&pressed, button, &other, otherShown]() -> QString {
                    const std::vector<QRect> first{otherShown.cell(1, 1)};
                    other.waitForStill(first);
                    const std::vector<QByteArray> before = other.pixels(first);
                    pressed.press(button);
                    // The very first game starts on an empty board, which stays as it is.
                    other.waitForChange(first, before, 2s);
                    return {};
                };
            };
            const QString button = QStringLiteral("Button1");
            ScreenProbe& a = *computers.probes[0];
            ScreenProbe& b = *computers.probes[2];
            const Shown shownA = ShownBy(*program);
            const Shown shownB = ShownBy(*peer);
            Pair programs{{&a, &b},
                          {shownA, shownB},
                          {},
                          newGame(a, program->place(button).center(), b, shownB)};
            ScreenProbe& fa = *computers.probes[1];
            ScreenProbe& fb = *computers.probes[3];
            const Shown floorA = ShownBy(*floor, computers.layout);
            const Shown floorB = ShownBy(*floorPeer, computers.layout);
            Pair floors{{&fa, &fb},
                        {floorA, floorB},
                        {},
                        newGame(fa, floor->place(computers.layout, button).center(), fb, floorB)};
            // Each computer has CPUs of its own, as two computers have: the pressed copy paints
            // its own move while its peer paints it.
            const SameCpus cpus({{computers.displays[0]->pid(), computers.displays[1]->pid()},
                                 {program->pid(), floor->pid()},
                                 {computers.displays[2]->pid(), computers.displays[3]->pid()},
                                 {peer->pid(), floorPeer->pid()}});
            for (int round = 0; round < Rounds && trips.note.isEmpty(); ++round) {
                const MoveFigures figures =
                    MeasureRoundTrips(programs, floors, GamesPerRound, round == 0);
                trips.note = figures.note;
                tripRounds.add(figures.program, figures.floor);
            }
            if (trips.note.isEmpty())
                trips.note = OnCpus(cpus);
        } else {
            trips.note = problem;
        }
        peer.reset();
        floorPeer.reset();
        if (const QString back = backToListening(); !back.isEmpty())
            trips.note = back;
        table.add({QStringLiteral("Click until the cell shows on the peer's screen"),
                   Spread::Of(tripRounds.program), us, floorPair, Spread::Of(tripRounds.floor), 1.2,
                   trips.note, tripRounds.ratios});
    }

    if (wanted("flood")) {
        FloodFigures floods;
        QString note = setUp;
        // The floor that paints once per read, on the display the floor's peer had. No key
        // disturbs the floors: a key typed into a floor between its reads costs it a paint and
        // the X server a read of its screen, thousands of times.
        FloorCopy perRead(*computers.displays[3], *computers.a);
        if (note.isEmpty())
            note = perRead.start({}, PerReadFloorPort, true);
        if (note.isEmpty()) {
            Progress(QStringLiteral("floods of 100,000 messages"));
            const WindowLayout& layout = computers.layout;
            const QString name = QStringLiteral("Edit2");
            MeasureFloods(computers,
                          {{QStringLiteral("the program"), 1024, computers.probes[0].get(),
                            ShownBy(*program), computers.displays[0]->name(), program->place(name),
                            &floods.programMs, &floods.longestKeyMs, &floods.keys},
                           {QStringLiteral("the floor"),
                            FloorPort,
                            computers.probes[1].get(),
                            ShownBy(*floor, layout),
                            {},
                            {},
                            &floods.floorMs,
                            nullptr,
                            nullptr},
                           {QStringLiteral("the floor painting once per read"),
                            PerReadFloorPort,
                            computers.probes[3].get(),
                            ShownBy(perRead, layout),
                            {},
                            {},
                            &floods.perReadMs,
                            nullptr,
                            nullptr}},
                          3, floods);
            note = floods.note;
        }
        const Played& played = floods.played;
        const QString playedNote = QStringLiteral("played: %1 moves, %2 new games, %3 chat lines")
                                       .arg(played.moves)
                                       .arg(played.newGames)
                                       .arg(played.chat);
        table.add({QStringLiteral("Flood of 100,000 messages until its last move shows"),
                   Spread::Of(floods.programMs), ms,
                   QStringLiteral("the floor painting once per read"), Spread::Of(floods.perReadMs),
                   3.0, note.isEmpty() ? playedNote : note});
        table.add({QStringLiteral("  for scale: the same flood"),
                   Spread::Of(floods.programMs),
                   ms,
                   QStringLiteral("the floor painting each move"),
                   Spread::Of(floods.floorMs),
                   std::nullopt,
                   {}});
        const QString keysNote =
            !note.isEmpty() ? note
            : floods.longestKeyMs.empty()
                ? QStringLiteral("no key showed")
                : QStringLiteral("%1 keys typed into the name field").arg(floods.keys);
        table.add({QStringLiteral("Longest wait from a key to the screen in a flood"),
                   Spread::Of(floods.longestKeyMs),
                   ms,
                   {},
                   {},
                   10.0,
                   keysNote});
    }
    program.reset();
    floor.reset();

    if (wanted("startup")) {
        StartupFigures startup;
        if (setUp.isEmpty()) {
            Progress(QStringLiteral("start-up and memory"));
            qputenv("DISPLAY", computers.displays[0]->name().toLocal8Bit());
            startup = MeasureStartup(QStringLiteral(LAUNCH_BINARY), QStringLiteral(TAVLINOR_BINARY),
                                     QStringLiteral(MINIMAL_QT_BINARY),
                                     QStringLiteral(MINIMAL_QT_LISTENING_BINARY), 9);
        } else {
            startup.note = setUp;
        }
        const QString mainWindow = QStringLiteral("QMainWindow + QLabel");
        table.add({QStringLiteral("Start-up until mapped and listening"),
                   Spread::Of(startup.programMs), ms, mainWindow, Spread::Of(startup.mainWindowMs),
                   1.2, startup.note});
        table.add({QStringLiteral("Peak memory (max RSS)"), Spread::Of(startup.programMiB),
                   QStringLiteral("MiB"), mainWindow, Spread::Of(startup.mainWindowMiB), 1.1,
                   startup.note});
        table.add({QStringLiteral("  for scale: the main window listening (Qt Network)"),
                   Spread::Of(startup.listeningMs),
                   ms,
                   mainWindow,
                   Spread::Of(startup.mainWindowMs),
                   std::nullopt,
                   {}});
        table.add({QStringLiteral("  its peak memory"),
                   Spread::Of(startup.listeningMiB),
                   QStringLiteral("MiB"),
                   mainWindow,
                   Spread::Of(startup.mainWindowMiB),
                   std::nullopt,
                   {}});
        table.add({QStringLiteral("  for scale: a bare widget's start-up"),
                   Spread::Of(startup.bareMs),
                   ms,
                   mainWindow,
                   Spread::Of(startup.mainWindowMs),
                   std::nullopt,
                   {}});
    }

    table.addNote(QStringLiteral(
        "Every figure was measured in this run, the program and its baseline taking turns; the "
        "goal holds the ratio of the medians."));
    QTextStream(stdout) << table.text();
    return table.misses() > 0 ? 1 : 0;
}
