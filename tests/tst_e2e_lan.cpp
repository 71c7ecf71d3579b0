// SPDX-License-Identifier: MIT
// Two copies of the real program that find each other on their LAN: each computer (a network
// namespace and an X display) runs Debian's avahi-daemon on a system bus of its own, and the
// players use the Connect dialog's list of found computers as a person would, with the keys.
#include <QElapsedTimer>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "e2e/connectlist.h"
#include "e2e/expectedgame.h"
#include "e2e/mdnsresponder.h"
#include "e2e/owncomputers.h"
#include "e2e/programcopy.h"
#include "e2e/skiporfail.h"
#include "e2e/twoscreens.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "support/command.h"
#include "support/networknamespace.h"

namespace {

// The LAN speaks IPv4, or with TAVLINOR_E2E_NETWORK=ipv6 nothing but IPv6's link-local
// addresses, which mean nothing without the cable they are on: Bob types Alice's with his end
// of it.
const bool OverIPv6 = qEnvironmentVariable("TAVLINOR_E2E_NETWORK") == QLatin1String("ipv6");
const QString AliceAddress = OverIPv6 ? QStringLiteral("fe80::1") : QStringLiteral("10.198.0.1");
const QString BobAddress = OverIPv6 ? QStringLiteral("fe80::2") : QStringLiteral("10.198.0.2");
// The ends of the cable the test's computers are joined by.
const QString AliceCable = QStringLiteral("tva");
const QString BobCable = QStringLiteral("tvb");
// The name Alice's computer goes by on the LAN, long enough to be seen in a field at a glance; no
// name service on either computer knows it.
const QString AliceComputer = QStringLiteral("alice-workstation");

// Long enough for the kernel to give up on a peer that answers nothing.
constexpr int VanishedPatienceMs = 180000;

// The writing of `mine` from the first column where it and `other` differ on: what `mine` says
// beyond the start the two share. Two texts drawn alike from the left differ where one goes on.
int WritingBeyond(const QImage& mine, const QImage& other) {
    if (mine.size() != other.size())
        return 0;
    int first = mine.width();
    for (int x = 0; x < mine.width() && first == mine.width(); ++x)
        for (int y = 0; y < mine.height(); ++y)
            if (mine.pixel(x, y) != other.pixel(x, y)) {
                first = x;
                break;
            }
    int count = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = first; x < mine.width(); ++x)
            count += qGray(mine.pixel(x, y)) < 100 && mine.pixel(x, y) != other.pixel(x, y);
    return count;
}

} // namespace

class TestE2eLan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void foundComputerLinkedFromTheList();
    void endedCopyLeavesTheList();
    void lineTypedAfterThePartnerVanished();
    void withoutResponder_data();
    void withoutResponder();

private:
    // Waits until both status bars have left "Listening...".
    QString bothLinked() const;
    // Bob presses a cell; both boards must show his cross there.
    QString moveCrosses(int x, int y);
    QString startBoth(const QString& aliceBus, const QString& bobBus);
    // Bob opens the Connect dialog, takes the first computer his list offers and confirms;
    // empty once the dialog has gone. `found` gets the time on `clock` when the name showed.
    QString bobPicksFromTheList(const QElapsedTimer& clock, qint64& found) const;

    WindowLayout layout_;
    std::unique_ptr<NetworkNamespace> aliceNet_;
    std::unique_ptr<NetworkNamespace> bobNet_;
    std::unique_ptr<MdnsResponder> aliceResponder_;
    std::unique_ptr<MdnsResponder> bobResponder_;
    TwoScreens screens_;
    std::unique_ptr<ProgramCopy> alice_;
    std::unique_ptr<ProgramCopy> bob_;
    QImage listening_;
    ExpectedGame game_;
};

void TestE2eLan::initTestCase() {
    QString missing = MdnsResponder::Missing();
    if (missing.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty())
        missing = QStringLiteral("nft is not installed (nftables)");
    if (missing.isEmpty()) {
        const OwnComputers computers =
            MakeOwnComputers(layout_, aliceNet_, QStringLiteral("lan-alice"), AliceAddress, bobNet_,
                             QStringLiteral("lan-bob"), BobAddress);
        QVERIFY2(computers.failure.isEmpty(), qPrintable(computers.failure));
        missing = computers.skip;
    }
    if (missing.isEmpty()) {
        missing = screens_.start();
    }
    if (!missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    aliceResponder_ =
        std::make_unique<MdnsResponder>(*aliceNet_, AliceComputer, AliceCable, OverIPv6);
    bobResponder_ =
        std::make_unique<MdnsResponder>(*bobNet_, QStringLiteral("bob"), BobCable, OverIPv6);
    for (MdnsResponder* responder : {aliceResponder_.get(), bobResponder_.get()}) {
        const QString started = responder->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }
    alice_ = std::make_unique<ProgramCopy>(*screens_.alice, *aliceNet_, layout_);
    bob_ = std::make_unique<ProgramCopy>(*screens_.bob, *bobNet_, layout_);
}

void TestE2eLan::cleanupTestCase() {
    alice_.reset();
    bob_.reset();
    aliceResponder_.reset();
    bobResponder_.reset();
    screens_.reset();
    aliceNet_.reset();
    bobNet_.reset();
}

void TestE2eLan::cleanup() {
    screens_.saveIfFailed();
}

QString TestE2eLan::bothLinked() const {
    return WaitUntilFine([&] {
        if (alice_->statusBar() == listening_)
            return QStringLiteral("Alice's status bar still reads \"Listening...\"");
        if (bob_->statusBar() == listening_)
            return QStringLiteral("Bob's status bar still reads \"Listening...\"");
        return QString();
    });
}

QString TestE2eLan::moveCrosses(int x, int y) {
    if (!game_.place(x, y))
        return QStringLiteral("the test chose a move the rules refuse");
    if (const QString pressed = bob_->clickCell(x, y); !pressed.isEmpty())
        return pressed;
    return WaitUntilFine([&] {
        for (const ProgramCopy* copy : {alice_.get(), bob_.get()})
            if (const QString difference =
                    game_.differenceFrom(copy->board(), copy->coveringBoard());
                !difference.isEmpty())
                return (copy == alice_.get() ? QStringLiteral("Alice: ")
                                             : QStringLiteral("Bob: ")) +
                       difference;
        return QString();
    });
}

QString TestE2eLan::bobPicksFromTheList(const QElapsedTimer& clock, qint64& found) const {
    QRect dialog;
    if (const QString opened = ConnectList::Open(*bob_, dialog); !opened.isEmpty())
        return opened;
    const int empty = ConnectList::FieldWriting(*bob_, dialog);
    const QString offered = WaitUntilFine(
        [&] {
            bool named = false;
            if (const QString problem = ConnectList::DownPutsName(*bob_, dialog, empty, 100, named);
                !problem.isEmpty())
                return problem;
            if (!named)
                return QStringLiteral("Down puts no found computer in Bob's field");
            found = clock.elapsed();
            return QString();
        },
        60000);
    if (!offered.isEmpty())
        return offered;
    if (const QString pressed = bob_->display().key(QStringLiteral("Return")); !pressed.isEmpty())
        return pressed;
    return bob_->display().waitForWindows(ConnectList::Title(), 0).isEmpty()
               ? QString()
               : QStringLiteral("the Connect dialog stayed open");
}

QString TestE2eLan::startBoth(const QString& aliceBus, const QString& bobBus) {
    game_.clear();
    alice_->setSystemBus(aliceBus);
    bob_->setSystemBus(bobBus);
    for (ProgramCopy* copy : {alice_.get(), bob_.get()})
        if (const QString problem = copy->start(); !problem.isEmpty())
            return problem;
    return {};
}

// Bob's copy starts after Alice's, finds hers, and a player on Bob's side links them without
// typing a name or address: Down puts Alice's computer's name in the field, Return connects to
// the address the responder resolved.
void TestE2eLan::foundComputerLinkedFromTheList() {
    alice_->setSystemBus(aliceResponder_->busAddress());
    QVERIFY2(alice_->start().isEmpty(), qPrintable(alice_->output()));
    bob_->setSystemBus(bobResponder_->busAddress());
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY2(bob_->start().isEmpty(), qPrintable(bob_->output()));
    const qint64 windowShown = sinceStart.elapsed();
    const QString listening = WaitUntilFine([&] {
        listening_ = bob_->statusBar();
        return alice_->statusBar() == listening_ ? QString()
                                                 : QStringLiteral("the status bars differ");
    });
    QVERIFY2(listening.isEmpty(), qPrintable(listening));

    qint64 found = -1;
    const QString picked = bobPicksFromTheList(sinceStart, found);
    QVERIFY2(picked.isEmpty(), qPrintable(picked));
    qInfo("Bob's window showed %lld ms after his start; Alice was in his list after at most "
          "%lld ms",
          windowShown, found);
    const QString linked = bothLinked();
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    // Alice's status names Bob's address; Bob's names the computer he chose, where "Connected
    // to: " alone would hold nothing that Alice's does not.
    const QString named = WaitUntilFine([&] {
        return WritingBeyond(bob_->statusBar(), alice_->statusBar()) > ConnectList::NameWriting
                   ? QString()
                   : QStringLiteral("Bob's status bar names no computer");
    });
    QVERIFY2(named.isEmpty(), qPrintable(named));
    const QString crossed = moveCrosses(12, 12);
    QVERIFY2(crossed.isEmpty(), qPrintable(crossed));
    QVERIFY(alice_->boxes().isEmpty());
    QVERIFY(bob_->boxes().isEmpty());
}

// Alice's copy ends: her name leaves Bob's list, without Bob's copy restarting; and Bob's own
// computer never comes into it.
void TestE2eLan::endedCopyLeavesTheList() {
    QVERIFY2(alice_->running() && bob_->running(), "the copies of the test before are not running");
    // Emptied and confirmed, so that the next dialog opens empty, before any name: Down then
    // goes to the first name listed.
    const auto confirmEmpty = [&] {
        return FirstProblem(
            {[&] { return bob_->display().key(QStringLiteral("ctrl+a")); },
             [&] { return bob_->display().key(QStringLiteral("BackSpace")); },
             [&] { return bob_->display().key(QStringLiteral("Return")); },
             [&] {
                 return bob_->display().waitForWindows(ConnectList::Title(), 0).isEmpty()
                            ? QString()
                            : QStringLiteral("the Connect dialog stayed open");
             }});
    };
    // Still listed while Alice runs.
    QRect dialog;
    QVERIFY(ConnectList::Open(*bob_, dialog).isEmpty());
    QVERIFY(confirmEmpty().isEmpty());
    QVERIFY(ConnectList::Open(*bob_, dialog).isEmpty());
    bool named = false;
    QVERIFY(ConnectList::DownPutsName(*bob_, dialog, ConnectList::FieldWriting(*bob_, dialog),
                                      15000, named)
                .isEmpty());
    QVERIFY(confirmEmpty().isEmpty());
    QVERIFY2(named, "Alice is not in Bob's list while she runs");

    QElapsedTimer sinceEnd;
    alice_->stop();
    sinceEnd.start();
    qint64 gone = -1;
    const QString left = WaitUntilFine(
        [&] {
            if (const QString opened = ConnectList::Open(*bob_, dialog); !opened.isEmpty())
                return opened;
            named = true;
            if (const QString problem = ConnectList::DownPutsName(
                    *bob_, dialog, ConnectList::FieldWriting(*bob_, dialog), 1000, named);
                !problem.isEmpty())
                return problem;
            if (const QString confirmed = confirmEmpty(); !confirmed.isEmpty())
                return confirmed;
            if (named)
                return QStringLiteral("Alice is still in Bob's list");
            gone = sinceEnd.elapsed();
            return QString();
        },
        60000);
    QVERIFY2(left.isEmpty(), qPrintable(left));
    qInfo("Alice left Bob's list within %lld ms of her end", gone);
    QVERIFY(bob_->boxes().isEmpty());

    // Bob's copy starts again: his responder may still hold what his copy announced before,
    // but his own computer is never offered.
    QVERIFY2(bob_->start().isEmpty(), qPrintable(bob_->output()));
    QVERIFY(ConnectList::Open(*bob_, dialog).isEmpty());
    named = true;
    QVERIFY(ConnectList::DownPutsName(*bob_, dialog, ConnectList::FieldWriting(*bob_, dialog), 3000,
                                      named)
                .isEmpty());
    QVERIFY(bob_->display().key(QStringLiteral("Escape")).isEmpty());
    QVERIFY2(!named, "Bob's list offers his own computer");
    bob_->stop();
}

// Bob links to Alice from his list, then his traffic stops without a word, as when his cable is
// pulled. Whatever Alice's copy makes of that, a line she types is not lost: it shows in her
// chat, or it stays in her entry beside the error.
void TestE2eLan::lineTypedAfterThePartnerVanished() {
    const QString started = startBoth(aliceResponder_->busAddress(), bobResponder_->busAddress());
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString listening = WaitUntilFine([&] {
        listening_ = bob_->statusBar();
        return alice_->statusBar() == listening_ ? QString()
                                                 : QStringLiteral("the status bars differ");
    });
    QVERIFY2(listening.isEmpty(), qPrintable(listening));
    QElapsedTimer clock;
    clock.start();
    qint64 found = -1;
    const QString picked = bobPicksFromTheList(clock, found);
    QVERIFY2(picked.isEmpty(), qPrintable(picked));
    const QString linked = bothLinked();
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    const QString crossed = moveCrosses(7, 7);
    QVERIFY2(crossed.isEmpty(), qPrintable(crossed));

    const auto reconnected = qScopeGuard([&] {
        RunCommand(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), bobNet_->name(),
                    QStringLiteral("nft"), QStringLiteral("delete table inet tavlinor")});
    });
    const CommandResult dropped = RunCommand(
        QStringLiteral("ip"),
        {QStringLiteral("netns"), QStringLiteral("exec"), bobNet_->name(), QStringLiteral("nft"),
         QStringLiteral("add table inet tavlinor; "
                        "add chain inet tavlinor in { type filter hook input priority 0; "
                        "policy drop; }; "
                        "add chain inet tavlinor out { type filter hook output priority 0; "
                        "policy drop; }")});
    QVERIFY2(dropped.ok(), qPrintable(dropped.failure));

    // The player types as soon as the end shows in his window, or a box does: the keys go where
    // a box would take them.
    const QString noticed = WaitUntilFine(
        [&] {
            return !alice_->boxes().isEmpty() || alice_->statusBar() == listening_
                       ? QString()
                       : QStringLiteral("Alice's copy does not notice that Bob has gone");
        },
        VanishedPatienceMs);
    QVERIFY2(noticed.isEmpty(), qPrintable(noticed));
    QVERIFY(alice_->typeInto(QStringLiteral("Edit1"), QStringLiteral("still there?")).isEmpty());
    QVERIFY(alice_->display().key(QStringLiteral("Return")).isEmpty());
    const QString back = WaitUntilFine([&] {
        return alice_->statusBar() == listening_ ? QString()
                                                 : QStringLiteral("Alice's copy is not listening");
    });
    QVERIFY2(back.isEmpty(), qPrintable(back));
    QVERIFY2(alice_->boxes().isEmpty(), "a box is open");
    const QByteArray chat = alice_->saveChat(QStringLiteral("vanished.txt"));
    QVERIFY2(chat.startsWith("Asynchronous socket error ") && chat.endsWith("\r\nstill there?\r\n"),
             chat.constData());
    alice_->stop();
    bob_->stop();
}

void TestE2eLan::withoutResponder_data() {
    QTest::addColumn<bool>("bus");
    QTest::newRow("a bus without a responder") << true;
    QTest::newRow("no bus at all") << false;
}

// Start-up as before, no box, and the dialog as before: Bob types Alice's address and they play.
void TestE2eLan::withoutResponder() {
    QFETCH(bool, bus);
    aliceResponder_->stopDaemon();
    bobResponder_->stopDaemon();
    const QString started =
        bus ? startBoth(aliceResponder_->busAddress(), bobResponder_->busAddress())
            : startBoth(QString(), QString());
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString listening = WaitUntilFine([&] {
        return alice_->statusBar() == listening_ && bob_->statusBar() == listening_
                   ? QString()
                   : QStringLiteral("a status bar does not read \"Listening...\"");
    });
    QVERIFY2(listening.isEmpty(), qPrintable(listening));

    QRect dialog;
    const QString opened = ConnectList::Open(*bob_, dialog);
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    bool named = true;
    QVERIFY(ConnectList::DownPutsName(*bob_, dialog, ConnectList::FieldWriting(*bob_, dialog), 1000,
                                      named)
                .isEmpty());
    QVERIFY2(!named, "Down put a name in the field with nothing found");
    QVERIFY(FirstProblem({[&] { return bob_->display().key(QStringLiteral("ctrl+a")); },
                          [&] {
                              return bob_->display().type(OverIPv6 ? AliceAddress +
                                                                         QLatin1Char('%') + BobCable
                                                                   : AliceAddress);
                          },
                          [&] {
                              return bob_->display().key(QStringLiteral("Return"));
                          }})
                .isEmpty());
    const QString linked = bothLinked();
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    const QString crossed = moveCrosses(5, 6);
    QVERIFY2(crossed.isEmpty(), qPrintable(crossed));
    QVERIFY(alice_->boxes().isEmpty());
    QVERIFY(bob_->boxes().isEmpty());
    alice_->stop();
    bob_->stop();
}

QTEST_MAIN(TestE2eLan)
#include "tst_e2e_lan.moc"
