// SPDX-License-Identifier: MIT
// The real program against a careless or hostile network, from computers of their own (network
// namespaces): a crowd of connections, a program short of descriptors, a stranger calling in on a
// game, a peer repeating what opens a box. The window must keep answering, the processor stay
// idle, the game go on between the two who play it, and no box pile on another.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <algorithm>

#include <cerrno>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/expectedgame.h"
#include "e2e/processinfo.h"
#include "e2e/programwithpeer.h"
#include "e2e/skiporfail.h"
#include "e2e/waiting.h"
#include "support/command.h"
#include "support/rawconnection.h"

namespace {

const QString ConnectTitle = QStringLiteral("^Computer to connect to$");

// The limit of open files the program starts with: a desktop session's soft limit below a
// higher hard one.
constexpr rlim_t SoftOpenFiles = 1024;
constexpr rlim_t HardOpenFiles = 4096;
// Well past the moment after the program's own call stands in which the peer calling back counts
// as both having called at once.
constexpr qint64 PastCallingAtOnceMs = 3000;

// More connections than the program keeps, and than its soft limit at start.
constexpr int Crowd = 1100;

// Connections from one computer that the test makes one after another and leaves standing.
// Paced, each is begun once the program has dealt with the one before, which it shows by closing
// it (it keeps the first): a full queue would make the kernel drop calls and try them again
// seconds later. Unpaced, none is waited for.
class ConnectionCrowd {
public:
    ConnectionCrowd(const NetworkNamespace& from, const QString& to, int count, bool paced) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(ProgramWithPeer::Port);
        ::inet_pton(AF_INET, to.toLatin1().constData(), &address.sin_addr);
        for (int i = 0; i < count; ++i) {
            if (paced && fds_.size() >= 2) {
                pollfd closed{fds_.back(), POLLIN, 0};
                if (::poll(&closed, 1, 20000) != 1)
                    break;
            }
            const int fd = from.socket();
            if (fd < 0)
                break;
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            fds_.push_back(fd);
        }
    }
    ~ConnectionCrowd() { leave(); }
    ConnectionCrowd(const ConnectionCrowd&) = delete;
    ConnectionCrowd& operator=(const ConnectionCrowd&) = delete;

    int size() const { return static_cast<int>(fds_.size()); }

    // How many the other side has closed by now.
    int closedByProgram() {
        int closed = 0;
        for (const int fd : fds_) {
            char byte = 0;
            const ssize_t read = ::recv(fd, &byte, 1, MSG_PEEK);
            closed += read == 0 || (read < 0 && errno != EAGAIN && errno != ENOTCONN) ? 1 : 0;
        }
        return closed;
    }

    // Vanish as crashed computers would, every `step`-th of them and the last one.
    void reset(int step) {
        for (std::size_t i = 0; i < fds_.size(); ++i) {
            if (i % step != 0 && i + 1 != fds_.size())
                continue;
            const linger now{1, 0};
            ::setsockopt(fds_[i], SOL_SOCKET, SO_LINGER, &now, sizeof now);
            ::close(fds_[i]);
            fds_[i] = -1;
        }
        std::erase(fds_, -1);
    }

    void leave() {
        for (const int fd : fds_)
            ::close(fd);
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

// Sets a running process's soft limit of open files from outside, as `prlimit` does; the hard
// limit stays, since lifting it again takes more than root may have in a container.
bool SetSoftOpenFileLimit(qint64 pid, rlim_t soft) {
    rlimit limit{};
    if (::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, nullptr, &limit) != 0)
        return false;
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    return ::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &limit, nullptr) == 0;
}

// Connections waiting in the kernel for the program to take them, on the program's computer.
int WaitingToBeAccepted(const NetworkNamespace& program) {
    const CommandResult listed = RunCommand(
        QStringLiteral("ip"),
        {QStringLiteral("netns"), QStringLiteral("exec"), program.name(), QStringLiteral("ss"),
         QStringLiteral("-ltnH"), QStringLiteral("sport = :%1").arg(ProgramWithPeer::Port)});
    return QString::fromLatin1(listed.output).simplified().section(QLatin1Char(' '), 1, 1).toInt();
}

} // namespace

class TestE2eIntruders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void crowdHeldResetAndGone();
    void shortOfDescriptors();
    void strangerCallsDuringAGame_data();
    void strangerCallsDuringAGame();
    void repeatsOpenOneBox_data();
    void repeatsOpenOneBox();
    void differentFaultsInOneBurst();

private:
    // Types a letter into the name field; empty once the field shows it.
    QString windowAnswers() const;
    // Processor time the program takes while nothing is asked of it, as a share of the time.
    double idleShare() const;
    // A peer from the second computer plays a new game and a move each way.
    QString peerPlays();

    ProgramWithPeer computers_;
    ProgramCopy* program_ = nullptr;
    std::unique_ptr<RawConnection> peer_;
};

void TestE2eIntruders::initTestCase() {
    // The crowd's sockets are this process's own descriptors.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = std::max<rlim_t>(own.rlim_max, 2 * Crowd + 256);
    own.rlim_max = own.rlim_cur;
    ::setrlimit(RLIMIT_NOFILE, &own);

    const OwnComputers started = computers_.start(SoftOpenFiles, HardOpenFiles);
    if (!started.skip.isEmpty())
        return SkipOrFailForWantOf(started.skip);
    QVERIFY2(started.failure.isEmpty(), qPrintable(started.failure));
    const QString stranger = computers_.addStranger();
    QVERIFY2(stranger.isEmpty(), qPrintable(stranger));
    program_ = computers_.program.get();
    // The program has lifted its soft limit to the hard one.
    QCOMPARE(ProcessInfo(program_->pid()).openFileLimits(),
             QStringLiteral("%1 %1").arg(HardOpenFiles));
}

void TestE2eIntruders::cleanupTestCase() {
    peer_.reset();
    computers_.stop();
}

void TestE2eIntruders::cleanup() {
    if (program_)
        SetSoftOpenFileLimit(program_->pid(), HardOpenFiles);
    const QString ended = computers_.endTest(peer_);
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

QString TestE2eIntruders::windowAnswers() const {
    const QImage before = program_->shot(QStringLiteral("Edit2"));
    if (const QString typed = program_->typeInto(QStringLiteral("Edit2"), QStringLiteral("z"));
        !typed.isEmpty())
        return typed;
    return WaitUntilFine(
        [&] {
            return program_->shot(QStringLiteral("Edit2")) != before
                       ? QString()
                       : QStringLiteral("the window did not show a key typed into it");
        },
        30000);
}

double TestE2eIntruders::idleShare() const {
    const ProcessInfo info(program_->pid());
    const double before = info.processorSeconds();
    const QDeadlineTimer watched(3000);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(static_cast<int>(watched.remainingTime()));
    const double share = (info.processorSeconds() - before) / (clock.elapsed() / 1000.0);
    qInfo("the program took %.1f %% of a processor over %lld ms", share * 100, clock.elapsed());
    return share;
}

QString TestE2eIntruders::peerPlays() {
    QString problem;
    peer_ = computers_.connectPeer(problem);
    if (!peer_)
        return problem;
    ExpectedGame game;
    if (!peer_->send("{new}{8,8}"))
        return QStringLiteral("the program took no bytes");
    game.place(8, 8);
    if (const QString shown = computers_.boardShows(game); !shown.isEmpty())
        return shown;
    game.place(9, 9);
    if (const QString pressed = program_->clickCell(9, 9); !pressed.isEmpty())
        return pressed;
    const QByteArray got = peer_->receive(5);
    return got == "{9,9}" ? QString()
                          : QStringLiteral("the peer got \"%1\"").arg(QString::fromLatin1(got));
}

// Far more connections than a game needs, and than the program's limit of open files, all from
// one computer: the program keeps one and closes the rest, holds a few descriptors, and sits
// idle while they are held; resets bring one line in the chat; once they are gone a real peer
// plays.
void TestE2eIntruders::crowdHeldResetAndGone() {
    const ProcessInfo info(program_->pid());
    // As if the desktop's hard limit were its soft one, so that the crowd is past it.
    QVERIFY(SetSoftOpenFileLimit(program_->pid(), SoftOpenFiles));
    const qsizetype before = info.openDescriptors();
    ConnectionCrowd crowd(*computers_.peerNet, ProgramWithPeer::ProgramAddress(), Crowd, true);
    QCOMPARE(crowd.size(), Crowd);
    qsizetype most = before;
    const QString settled = WaitUntilFine(
        [&] {
            most = std::max(most, info.openDescriptors());
            const int closed = crowd.closedByProgram();
            return closed == Crowd - 1
                       ? QString()
                       : QStringLiteral("%1 of %2 connections closed by the program")
                             .arg(closed)
                             .arg(Crowd);
        },
        120000);
    QVERIFY2(settled.isEmpty(), qPrintable(settled));
    qInfo("%lld descriptors before the crowd, %lld at the most while it came", qint64(before),
          qint64(most));
    QVERIFY2(
        most <= before + 10,
        qPrintable(QStringLiteral("%1 descriptors at the most, %2 before").arg(most).arg(before)));
    const double busy = idleShare();
    QVERIFY2(busy < 0.25, qPrintable(QStringLiteral("%1 of a processor while held").arg(busy)));
    const QString answered = windowAnswers();
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
    QVERIFY(program_->boxes().isEmpty());

    // The one the program kept is among those that vanish: its reset is told once, in the chat.
    crowd.reset(3);
    const QString listening = computers_.statusIsListening();
    QVERIFY2(listening.isEmpty(), qPrintable(listening));
    crowd.leave();
    QVERIFY2(program_->waitForBoxes(1, 1000).isEmpty(), "a box for the crowd's end");
    QCOMPARE(program_->saveChat(QStringLiteral("crowd.txt")).count("Asynchronous socket error"), 1);

    const QString played = peerPlays();
    QVERIFY2(played.isEmpty(), qPrintable(played));
}

// The program's descriptors all but gone: it takes no connection, spins not, and its window and
// boxes still work; once it has descriptors again, the waiting connections and a peer come in.
void TestE2eIntruders::shortOfDescriptors() {
    const ProcessInfo info(program_->pid());
    QVERIFY(SetSoftOpenFileLimit(program_->pid(), static_cast<rlim_t>(info.openDescriptors() + 8)));
    const QImage status = program_->statusBar();
    ConnectionCrowd crowd(*computers_.peerNet, ProgramWithPeer::ProgramAddress(), 200, false);
    const QString queued = WaitUntilFine([&] {
        return WaitingToBeAccepted(*computers_.programNet) > 0
                   ? QString()
                   : QStringLiteral("no connection waits for the program");
    });
    QVERIFY2(queued.isEmpty(), qPrintable(queued));
    const double busy = idleShare();
    QVERIFY2(busy < 0.25, qPrintable(QStringLiteral("%1 of a processor while short").arg(busy)));
    QCOMPARE(crowd.closedByProgram(), 0);
    QCOMPARE(program_->statusBar(), status);

    const QString answered = windowAnswers();
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
    // "LocalIP" looks the computer's name up and shows a box, descriptors or not.
    QVERIFY(program_->click(QStringLiteral("Button2")).isEmpty());
    const QList<QRect> box = program_->waitForBoxes(1);
    QCOMPARE(box.size(), 1);
    QVERIFY(program_->closeBox(box.first()).isEmpty());

    QVERIFY(SetSoftOpenFileLimit(program_->pid(), HardOpenFiles));
    const QString taken = WaitUntilFine(
        [&] {
            return WaitingToBeAccepted(*computers_.programNet) == 0 &&
                           program_->statusBar() != status
                       ? QString()
                       : QStringLiteral("the waiting connections were not taken");
        },
        60000);
    QVERIFY2(taken.isEmpty(), qPrintable(taken));
    crowd.leave();
    const QString listening = computers_.statusIsListening();
    QVERIFY2(listening.isEmpty(), qPrintable(listening));
    const QString played = peerPlays();
    QVERIFY2(played.isEmpty(), qPrintable(played));
}

void TestE2eIntruders::strangerCallsDuringAGame_data() {
    QTest::addColumn<bool>("connectedOut"); // the program called the peer, or the peer it
    QTest::newRow("the peer called in") << false;
    QTest::newRow("the program called out") << true;
}

// A third computer calls in on a game: it is shut out at once and nothing of it shows, nothing
// of the game reaches it. The peer calling again from its own address does not take the link.
void TestE2eIntruders::strangerCallsDuringAGame() {
    QFETCH(bool, connectedOut);

    QString problem;
    std::unique_ptr<RawListener> listener;
    QElapsedTimer sinceLinked;
    if (connectedOut) {
        listener = RawListener::ListenIn(*computers_.peerNet, ProgramWithPeer::PeerAddress(),
                                         ProgramWithPeer::Port, problem);
        QVERIFY2(listener, qPrintable(problem));
        QVERIFY(program_->click(QStringLiteral("Button3")).isEmpty());
        const QString answered =
            program_->answerDialog(ConnectTitle, ProgramWithPeer::PeerAddress());
        QVERIFY2(answered.isEmpty(), qPrintable(answered));
        peer_ = listener->accept();
        QVERIFY2(peer_, "the program did not connect out");
        sinceLinked.start();
        QVERIFY(WaitUntilFine([&] {
                    return program_->statusBar() == computers_.listening
                               ? QStringLiteral("not connected")
                               : QString();
                }).isEmpty());
    } else {
        peer_ = computers_.connectPeer(problem);
        QVERIFY2(peer_, qPrintable(problem));
    }
    ExpectedGame game;
    QVERIFY(peer_->send("{new}Guest: hello{5,5}"));
    game.place(5, 5);
    const auto boardShows = [&] {
        return computers_.boardShows(game);
    };
    QVERIFY2(boardShows().isEmpty(), "the peer's move did not show");
    const QImage chat = program_->shot(QStringLiteral("memo1"));
    const QImage status = program_->statusBar();

    std::unique_ptr<RawConnection> stranger = RawConnection::ConnectFrom(
        *computers_.strangerNet, ProgramWithPeer::ProgramAddressForStranger(),
        ProgramWithPeer::Port, problem);
    QVERIFY2(stranger, qPrintable(problem));
    QVERIFY(stranger->send("{9,9}Mallory: let me in{10,10}"));
    QVERIFY2(stranger->closedByPeer(15000), "the stranger was not shut out");
    QCOMPARE(program_->shot(QStringLiteral("memo1")), chat);
    QCOMPARE(program_->statusBar(), status);
    QVERIFY2(boardShows().isEmpty(), "the stranger's moves changed the board");
    QVERIFY(program_->boxes().isEmpty());

    // The game goes on between the two.
    QVERIFY(game.place(6, 6));
    QVERIFY(program_->clickCell(6, 6).isEmpty());
    QCOMPARE(peer_->receive(5), QByteArray("{6,6}"));
    QVERIFY(peer_->send("{7,7}"));
    game.place(7, 7);
    QVERIFY2(boardShows().isEmpty(), "the peer's move after the stranger did not show");

    // A second call from the peer's address while its link lives, past the moment in which both
    // could have called each other at once: a stranger, whoever called.
    if (connectedOut)
        QVERIFY(WaitUntilFine([&] {
                    return sinceLinked.hasExpired(PastCallingAtOnceMs)
                               ? QString()
                               : QStringLiteral("the program's call is too young");
                }).isEmpty());
    std::unique_ptr<RawConnection> again = RawConnection::ConnectFrom(
        *computers_.peerNet, ProgramWithPeer::ProgramAddress(), ProgramWithPeer::Port, problem);
    QVERIFY2(again, qPrintable(problem));
    QVERIFY(again->send("{new}{3,3}"));
    QVERIFY2(again->closedByPeer(15000), "the second call from the peer's address stayed");
    QVERIFY2(boardShows().isEmpty(), "the second call's moves changed the board");
    QVERIFY(peer_->send("{8,8}"));
    game.place(8, 8);
    QVERIFY2(boardShows().isEmpty(), "the peer's move after its second call did not show");
    QVERIFY(game.place(4, 4));
    QVERIFY(program_->clickCell(4, 4).isEmpty());
    QCOMPARE(peer_->receive(5), QByteArray("{4,4}"));
    QCOMPARE(again->receiveFor(300), QByteArray());
    QCOMPARE(stranger->receiveFor(300), QByteArray());
    QVERIFY(program_->boxes().isEmpty());
}

void TestE2eIntruders::repeatsOpenOneBox_data() {
    QTest::addColumn<bool>("resets"); // connect-and-reset cycles, or moves on a decided board
    QTest::newRow("1000 moves on a decided board") << false;
    QTest::newRow("500 peers connect and reset") << true;
}

// While a box is open its text is not opened again on top of it: one press of Return ends a
// storm, and what the storm brought is handled all the same. Resets open none.
void TestE2eIntruders::repeatsOpenOneBox() {
    QFETCH(bool, resets);

    int mostOpen = 0;
    if (resets) {
        for (int cycle = 0; cycle < 500; ++cycle) {
            // A full queue would make the kernel drop calls and try them again seconds later.
            if (cycle % 5 == 0)
                QVERIFY(WaitUntilFine([&] {
                            return WaitingToBeAccepted(*computers_.programNet) == 0
                                       ? QString()
                                       : QStringLiteral("calls wait");
                        }).isEmpty());
            QString problem;
            std::unique_ptr<RawConnection> visitor =
                RawConnection::ConnectFrom(*computers_.peerNet, ProgramWithPeer::ProgramAddress(),
                                           ProgramWithPeer::Port, problem);
            QVERIFY2(visitor, qPrintable(problem));
            visitor->reset();
            if (cycle % 50 == 0)
                mostOpen = std::max(mostOpen, static_cast<int>(program_->boxes().size()));
        }
        QVERIFY(computers_.statusIsListening().isEmpty());
        // Each reset ends the link of the moment, which the chat tells: no box at all.
        QCOMPARE(mostOpen, 0);
        QVERIFY2(program_->waitForBoxes(1, 1000).isEmpty(), "a box opened for a reset");
        return;
    }
    QString problem;
    peer_ = computers_.connectPeer(problem);
    QVERIFY2(peer_, qPrintable(problem));
    const QImage emptyChat = program_->shot(QStringLiteral("memo1"));
    // Crosses win on row 1; then a thousand moves on the decided board, and a chat line.
    QByteArray storm = "{new}{1,1}{1,2}{2,1}{2,2}{3,1}{3,2}{4,1}{4,2}{5,1}";
    for (int i = 0; i < 1000; ++i)
        storm += QStringLiteral("{%1,%2}").arg(i % 25 + 1).arg(i / 25 % 20 + 4).toLatin1();
    QVERIFY(peer_->send(storm + "Guest: well played"));
    const QString handled = WaitUntilFine(
        [&] {
            mostOpen = std::max(mostOpen, static_cast<int>(program_->boxes().size()));
            return program_->shot(QStringLiteral("memo1")) != emptyChat
                       ? QString()
                       : QStringLiteral("the chat line after the storm did not show");
        },
        60000);
    QVERIFY2(handled.isEmpty(), qPrintable(handled));
    const QList<QRect> box = program_->waitForBoxes(1);
    QCOMPARE(box.size(), 1);
    QVERIFY(mostOpen <= 1);
    QVERIFY(program_->closeBox(box.first()).isEmpty());
    QVERIFY2(program_->waitForBoxes(1, 1000).isEmpty(), "the storm left another box behind");
}

// Thousands of moves whose numbers overflow, each a different number, in one burst: each would
// want a box of its own. The program lives, never shows more than one at a time, keeps its
// memory, handles what follows, and a few presses clear the screen; then a peer plays.
void TestE2eIntruders::differentFaultsInOneBurst() {
    QString problem;
    peer_ = computers_.connectPeer(problem);
    QVERIFY2(peer_, qPrintable(problem));
    const QImage emptyChat = program_->shot(QStringLiteral("memo1"));
    const ProcessInfo info(program_->pid());
    const qint64 before = info.memoryKiB();
    QByteArray storm;
    for (qint64 i = 0; i < 6000; ++i)
        storm += "{" + QByteArray::number(2147483648LL + i) + ",1}";
    QVERIFY(peer_->send(storm + "Guest: still there?"));
    int mostOpen = 0;
    qint64 most = before;
    const QString handled = WaitUntilFine(
        [&] {
            mostOpen = std::max(mostOpen, static_cast<int>(program_->boxes().size()));
            most = std::max(most, info.memoryKiB());
            return program_->shot(QStringLiteral("memo1")) != emptyChat
                       ? QString()
                       : QStringLiteral("the chat line after the burst did not show");
        },
        120000);
    QVERIFY2(handled.isEmpty(), qPrintable(handled));
    QVERIFY(program_->running());
    qInfo("%lld KiB resident before the burst, %lld at the most while it was handled", before,
          most);
    QVERIFY2(
        most - before < 20 * 1024,
        qPrintable(QStringLiteral("%1 KiB more while the burst was handled").arg(most - before)));
    int presses = 0;
    for (QList<QRect> open = program_->waitForBoxes(1); !open.isEmpty() && presses < 20;
         open = program_->waitForBoxes(1, 3000)) {
        mostOpen = std::max(mostOpen, static_cast<int>(open.size()));
        QVERIFY(program_->closeBox(open.first()).isEmpty());
        ++presses;
    }
    qInfo("%d presses cleared the screen", presses);
    QCOMPARE(mostOpen, 1);
    QVERIFY2(presses >= 1 && presses <= 4, qPrintable(QStringLiteral("%1 presses").arg(presses)));
    peer_.reset();
    QVERIFY(computers_.statusIsListening().isEmpty());
    const QString played = peerPlays();
    QVERIFY2(played.isEmpty(), qPrintable(played));
}

QTEST_GUILESS_MAIN(TestE2eIntruders)
#include "tst_e2e_intruders.moc"
