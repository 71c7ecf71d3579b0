// SPDX-License-Identifier: MIT
// The real program on a desktop with a window manager, its peer a plain socket on the same
// computer: what the peer sends while the player is in another program's window marks the
// program's window for attention, as the window manager reads it
// (_NET_WM_STATE_DEMANDS_ATTENTION); what it sends while the window is active asks for nothing.
#include <QImage>
#include <QProcess>
#include <QTest>

#include <memory>

#include "e2e/expectedgame.h"
#include "e2e/prerequisites.h"
#include "e2e/programcopy.h"
#include "e2e/skiporfail.h"
#include "e2e/virtualdisplay.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "e2e/windowmanager.h"
#include "support/command.h"
#include "support/networknamespace.h"
#include "support/rawconnection.h"

namespace {

constexpr quint16 Port = 1024;
const QString Attention = QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION");
// Long enough for the window manager to have taken a request sent before it.
constexpr int PauseMs = 300;

// Another program's window, away from the program's, where the player is busy.
class OtherWindow {
public:
    explicit OtherWindow(const VirtualDisplay& display)
        : display_(display) {}
    ~OtherWindow() { EndProcess(process_); }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    // Opens it; empty once it is shown.
    QString start() {
        process_ = std::make_unique<QProcess>();
        if (const QString problem =
                StartQuietly(*process_, QStringLiteral("xmessage"),
                             {QStringLiteral("-title"), Title(), QStringLiteral("-geometry"),
                              QStringLiteral("+790+640"), QStringLiteral("Another program")},
                             display_.environment());
            !problem.isEmpty())
            return problem;
        return WaitUntilFine([&] {
            id_ = display_.windowIds(QLatin1Char('^') + Title() + QLatin1Char('$')).value(0);
            return id_.isEmpty() ? QStringLiteral("the other window did not open") : QString();
        });
    }

    const QString& id() const { return id_; }

private:
    static QString Title() { return QStringLiteral("Elsewhere"); }

    const VirtualDisplay& display_;
    std::unique_ptr<QProcess> process_;
    QString id_;
};

} // namespace

class TestE2eAttention : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void arrivalElsewhereAsksForAttention_data();
    void arrivalElsewhereAsksForAttention();
    void activeWindowAsksForNothing();

private:
    bool asksForAttention() const {
        return screen_->property(window_, QStringLiteral("_NET_WM_STATE")).contains(Attention);
    }
    // Gives the keyboard to `window` and waits until the window manager says it has it.
    QString activate(const QString& window) const {
        const QString problem = screen_->activate(window);
        if (!problem.isEmpty())
            return problem;
        return WaitUntilFine([&] {
            return screen_->activeWindow() == window
                       ? QString()
                       : QStringLiteral("window %1 did not become active").arg(window);
        });
    }

    WindowLayout layout_;
    std::unique_ptr<NetworkNamespace> net_;
    std::unique_ptr<VirtualDisplay> screen_;
    std::unique_ptr<WindowManager> desk_;
    std::unique_ptr<ProgramCopy> program_;
    std::unique_ptr<OtherWindow> elsewhere_;
    std::unique_ptr<RawConnection> peer_;
    QString window_;
    // The chat entry, which has the keyboard focus, as the program draws it while its window is
    // not active: without the blinking cursor it shows in an active window.
    QImage inactiveEntry_;
    ExpectedGame game_;
};

void TestE2eAttention::initTestCase() {
    if (const QString missing = MissingForOwnComputers(); !missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    if (const QString missing = WindowManager::Missing(); !missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    NetworkNamespace::RemoveStale();
    const QString loaded = layout_.load();
    QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
    net_ = std::make_unique<NetworkNamespace>(QStringLiteral("attention"));
    if (const QString problem = net_->create(); !problem.isEmpty())
        return SkipOrFailForWantOf(QStringLiteral("no network namespace can be made here: ") +
                                   problem);

    screen_ = std::make_unique<VirtualDisplay>();
    if (const QString problem = screen_->start(); !problem.isEmpty())
        return SkipOrFailForWantOf(QStringLiteral("no virtual display can be had here: ") +
                                   problem);
    desk_ = std::make_unique<WindowManager>(*screen_);
    const QString managed = desk_->start();
    QVERIFY2(managed.isEmpty(), qPrintable(managed));
    program_ = std::make_unique<ProgramCopy>(*screen_, *net_, layout_);
    const QString running = program_->start();
    QVERIFY2(running.isEmpty(), qPrintable(running));
    window_ = program_->windowId();
    QVERIFY(!window_.isEmpty());
    // The player was typing a chat line.
    QVERIFY(program_->click(QStringLiteral("Edit1")).isEmpty());
    elsewhere_ = std::make_unique<OtherWindow>(*screen_);
    const QString opened = elsewhere_->start();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));

    QString problem;
    peer_ = RawConnection::ConnectFrom(*net_, QStringLiteral("127.0.0.1"), Port, problem);
    QVERIFY2(peer_, qPrintable(problem));
    QVERIFY(peer_->send("{new}"));
    const QString empty = WaitUntilFine(
        [&] { return game_.differenceFrom(program_->board(), program_->coveringBoard()); });
    if (!empty.isEmpty())
        screen_->screenshot().save(QStringLiteral("start.png"));
    QVERIFY2(empty.isEmpty(), qPrintable(empty));
}

void TestE2eAttention::cleanupTestCase() {
    peer_.reset();
    elsewhere_.reset();
    program_.reset();
    desk_.reset();
    screen_.reset();
    net_.reset();
}

void TestE2eAttention::cleanup() {
    if (screen_)
        screen_->saveIfFailed();
}

void TestE2eAttention::arrivalElsewhereAsksForAttention_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a move") << QByteArray("{5,5}");
    QTest::newRow("a new game") << QByteArray("{new}");
    QTest::newRow("a chat line") << QByteArray("Guest: your turn");
}

void TestE2eAttention::arrivalElsewhereAsksForAttention() {
    QFETCH(QByteArray, message);
    // Whatever came before, and whenever the program learnt which window was active, the mark
    // goes once the player is back in the program's window.
    const QString here = activate(window_);
    QVERIFY2(here.isEmpty(), qPrintable(here));
    const QString unmarked = WaitUntilFine([&] {
        return asksForAttention() ? QStringLiteral("the window still asks for attention")
                                  : QString();
    });
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked));
    const QString away = activate(elsewhere_->id());
    QVERIFY2(away.isEmpty(), qPrintable(away));
    QVERIFY2(!asksForAttention(), "the window asks for attention with nothing received");

    // The program learns a moment later that its window is not active any more; what comes
    // meanwhile is taken as seen. So the peer says it again until the window asks: a program
    // that never asks still fails.
    const QString asked = WaitUntilFine([&] {
        if (asksForAttention())
            return QString();
        peer_->send(message);
        return QStringLiteral("the window did not ask for attention");
    });
    QVERIFY2(asked.isEmpty(), qPrintable(asked));
    inactiveEntry_ = program_->shot(QStringLiteral("Edit1"));

    // The player comes back: the mark goes.
    const QString back = activate(window_);
    QVERIFY2(back.isEmpty(), qPrintable(back));
    const QString cleared = WaitUntilFine([&] {
        return asksForAttention() ? QStringLiteral("the window still asks for attention")
                                  : QString();
    });
    QVERIFY2(cleared.isEmpty(), qPrintable(cleared));
}

void TestE2eAttention::activeWindowAsksForNothing() {
    QVERIFY2(!inactiveEntry_.isNull(), "no look of the inactive window to compare with");
    const QString active = activate(window_);
    QVERIFY2(active.isEmpty(), qPrintable(active));
    // The program itself has taken the window as active once the cursor shows.
    const QString taken = WaitUntilFine([&] {
        return program_->shot(QStringLiteral("Edit1")) == inactiveEntry_
                   ? QStringLiteral("the program still draws its window as inactive")
                   : QString();
    });
    QVERIFY2(taken.isEmpty(), qPrintable(taken));
    QVERIFY(!asksForAttention());

    // The last row left the board empty.
    QVERIFY(peer_->send("{9,9}"));
    game_.clear();
    game_.place(9, 9);
    const QString shown = WaitUntilFine(
        [&] { return game_.differenceFrom(program_->board(), program_->coveringBoard()); });
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QTest::qWait(PauseMs);
    QVERIFY2(!asksForAttention(), "an active window asked for attention");
}

QTEST_GUILESS_MAIN(TestE2eAttention)
#include "tst_e2e_attention.moc"
