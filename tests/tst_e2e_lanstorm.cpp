// SPDX-License-Identifier: MIT
// Finding each other on a LAN that a hostile host floods: while two copies start, a third
// computer announces names by the hundred, new ones every round, that never resolve. Each
// computer runs Debian's avahi-daemon on a system bus of its own, as in tst_e2e_lan; the three
// are joined by a switch (a bridge in the hostile computer's namespace).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "e2e/connectlist.h"
#include "e2e/mdnsresponder.h"
#include "e2e/prerequisites.h"
#include "e2e/programcopy.h"
#include "e2e/skiporfail.h"
#include "e2e/twoscreens.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "support/command.h"
#include "support/networknamespace.h"

namespace {

const QString AliceAddress = QStringLiteral("10.197.0.1");
const QString BobAddress = QStringLiteral("10.197.0.2");
const QString MalloryAddress = QStringLiteral("10.197.0.66");
const QString MalloryLinkLocal = QStringLiteral("fe80::66");
// The names the computers go by on the LAN, which their copies announce themselves by.
const QString AliceComputer = QStringLiteral("alice-workstation");
const QString BobComputer = QStringLiteral("bob-workstation");

// New names every round for the first rounds, then the same names again, as an attacker that
// keeps the responders' caches full would send them: 900 names, each kept a minute.
constexpr int NamesPerRound = 150;
constexpr int NewRounds = 6;
constexpr auto RoundPause = std::chrono::seconds(2);
constexpr quint16 NamesLiveS = 60;
// Names in one packet, well inside a cable's 1500 bytes.
constexpr int NamesPerPacket = 50;
// How long a copy may take to be announced while the flood goes on: a few seconds, and a busy
// machine's share beside them.
constexpr int AnnouncedWithinMs = 20000;

// An mDNS answer that names `count` instances of the game's service from `first` on: pointers
// alone, with no record saying where any of them is, so that none ever resolves.
QByteArray Announcement(int round, int first, int count) {
    QByteArray packet;
    const auto u16 = [&](quint16 value) {
        packet.append(static_cast<char>(value >> 8));
        packet.append(static_cast<char>(value & 0xff));
    };
    const auto label = [&](const QByteArray& text) {
        packet.append(static_cast<char>(text.size()));
        packet.append(text);
    };
    // An authoritative answer: no queries, `count` answers.
    for (const quint16 word :
         {quint16(0), quint16(0x8400), quint16(0), quint16(count), quint16(0), quint16(0)})
        u16(word);
    constexpr quint16 TypeAt = 12;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            label("_tavlinor");
            label("_tcp");
            label("local");
            packet.append('\0');
        } else {
            u16(0xc000 | TypeAt);
        }
        u16(12); // PTR
        u16(1);  // IN
        u16(0);  // time to live
        u16(NamesLiveS);
        const QByteArray instance =
            QStringLiteral("storm-%1-%2").arg(round).arg(first + i).toLatin1();
        u16(static_cast<quint16>(1 + instance.size() + 2));
        label(instance);
        u16(0xc000 | TypeAt);
    }
    return packet;
}

// The hostile host's flood, over IPv4 and IPv6 as the responders speak both: a round of new names
// every RoundPause, from a thread of its own so that nothing the test waits for holds it up.
class Storm {
public:
    // UDP sockets on the hostile computer, IPv4 and IPv6, which the storm takes.
    Storm(int ipv4, int ipv6)
        : socket_(ipv4)
        , socket6_(ipv6) {}
    ~Storm() {
        stop();
        for (const int socket : {socket_, socket6_})
            if (socket >= 0)
                ::close(socket);
    }
    Storm(const Storm&) = delete;
    Storm& operator=(const Storm&) = delete;

    // Empty once the sockets speak mDNS from `address` and from `interface`'s IPv6 link-local
    // address.
    QString prepare(const QString& address, const QString& interface) {
        const int yes = 1;
        const unsigned char hops = 255; // what mDNS insists on
        in_addr from{};
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_port = htons(5353);
        if (socket_ < 0 || ::inet_pton(AF_INET, address.toLatin1().constData(), &from) != 1 ||
            ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
            ::bind(socket_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
            ::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0 ||
            ::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from) != 0)
            return QStringLiteral("the hostile host's socket: %1").arg(qt_error_string(errno));
        ifreq link{};
        const QByteArray name = interface.toLatin1();
        std::memcpy(link.ifr_name, name.constData(), std::min<size_t>(name.size(), IFNAMSIZ - 1));
        sockaddr_in6 own6{};
        own6.sin6_family = AF_INET6;
        own6.sin6_port = htons(5353);
        const int hops6 = 255;
        // The socket's own namespace names the interface.
        if (socket6_ < 0 || ::ioctl(socket6_, SIOCGIFINDEX, &link) != 0 ||
            ::setsockopt(socket6_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
            ::setsockopt(socket6_, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes) != 0 ||
            ::bind(socket6_, reinterpret_cast<const sockaddr*>(&own6), sizeof own6) != 0 ||
            ::setsockopt(socket6_, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops6, sizeof hops6) != 0 ||
            ::setsockopt(socket6_, IPPROTO_IPV6, IPV6_MULTICAST_IF, &link.ifr_ifindex,
                         sizeof link.ifr_ifindex) != 0)
            return QStringLiteral("the hostile host's IPv6 socket: %1").arg(qt_error_string(errno));
        scope_ = static_cast<uint32_t>(link.ifr_ifindex);
        return {};
    }

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    int rounds() const { return rounds_; }

private:
    void run() {
        sockaddr_in group{};
        group.sin_family = AF_INET;
        group.sin_port = htons(5353);
        ::inet_pton(AF_INET, "224.0.0.251", &group.sin_addr);
        sockaddr_in6 group6{};
        group6.sin6_family = AF_INET6;
        group6.sin6_port = htons(5353);
        group6.sin6_scope_id = scope_;
        ::inet_pton(AF_INET6, "ff02::fb", &group6.sin6_addr);
        std::unique_lock lock(mutex_);
        for (int round = 0; !stopping_; ++round) {
            for (int first = 0; first < NamesPerRound; first += NamesPerPacket) {
                const QByteArray packet = Announcement(round % NewRounds, first, NamesPerPacket);
                ::sendto(socket_, packet.constData(), static_cast<size_t>(packet.size()), 0,
                         reinterpret_cast<const sockaddr*>(&group), sizeof group);
                ::sendto(socket6_, packet.constData(), static_cast<size_t>(packet.size()), 0,
                         reinterpret_cast<const sockaddr*>(&group6), sizeof group6);
            }
            ++rounds_;
            wake_.wait_for(lock, RoundPause, [this] { return stopping_; });
        }
    }

    int socket_;
    int socket6_;
    uint32_t scope_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<int> rounds_{0};
};

} // namespace

class TestE2eLanStorm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void foundThroughTheStorm();
    void everythingResolvesAfterTheStorm();

private:
    // What avahi-browse on `network`'s responder lists of the game's service: its lines, or why
    // it failed.
    QString browse(const NetworkNamespace& network, const MdnsResponder& responder,
                   QByteArray& lines) const;
    // Waits until `network`'s responder lists `computer`'s copy; empty once it does.
    QString listedBy(const NetworkNamespace& network, const MdnsResponder& responder,
                     const QString& computer, int timeoutMs) const;
    // Waits until `responder` resolves `computer`'s copy to `address`; empty once it does.
    QString resolvedBy(const MdnsResponder& responder, const QString& computer,
                       const QString& address, int timeoutMs) const;
    // Waits until Down in `copy`'s Connect dialog puts a name in its field and Return links
    // the two copies; empty once both status bars have left "Listening...".
    QString linksFromTheList(const ProgramCopy& copy, const ProgramCopy& other) const;

    WindowLayout layout_;
    std::unique_ptr<NetworkNamespace> aliceNet_;
    std::unique_ptr<NetworkNamespace> bobNet_;
    std::unique_ptr<NetworkNamespace> malloryNet_;
    std::unique_ptr<MdnsResponder> aliceResponder_;
    std::unique_ptr<MdnsResponder> bobResponder_;
    TwoScreens screens_;
    std::unique_ptr<ProgramCopy> alice_;
    std::unique_ptr<ProgramCopy> bob_;
    std::unique_ptr<Storm> storm_;
    QImage listening_;
};

void TestE2eLanStorm::initTestCase() {
    QString missing = MissingForOwnComputers();
    if (missing.isEmpty())
        missing = MdnsResponder::Missing();
    if (missing.isEmpty() &&
        QStandardPaths::findExecutable(QStringLiteral("avahi-browse")).isEmpty())
        missing = QStringLiteral("avahi-browse is not installed (avahi-utils)");
    if (missing.isEmpty()) {
        NetworkNamespace::RemoveStale();
        QVERIFY2(layout_.load().isEmpty(), "no window layout");
        aliceNet_ = std::make_unique<NetworkNamespace>(QStringLiteral("storm-alice"));
        bobNet_ = std::make_unique<NetworkNamespace>(QStringLiteral("storm-bob"));
        malloryNet_ = std::make_unique<NetworkNamespace>(QStringLiteral("storm-mallory"));
        for (NetworkNamespace* net : {aliceNet_.get(), bobNet_.get(), malloryNet_.get()})
            if (const QString problem = net->create(); !problem.isEmpty())
                missing = QStringLiteral("no network namespace can be made here: ") + problem;
    }
    if (missing.isEmpty()) {
        missing = screens_.start();
    }
    if (!missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    // The switch, with the hostile host on it, and a cable to each of the others.
    const NetworkNamespace& mallory = *malloryNet_;
    const auto cable = [&](const NetworkNamespace& to, const QString& port, const QString& end,
                           const QString& address) {
        return FirstProblem(
            {[&] {
                 return mallory.ip({QStringLiteral("link"), QStringLiteral("add"), port,
                                    QStringLiteral("type"), QStringLiteral("veth"),
                                    QStringLiteral("peer"), QStringLiteral("name"), end,
                                    QStringLiteral("netns"), to.name()});
             },
             [&] {
                 return mallory.ip({QStringLiteral("link"), QStringLiteral("set"), port,
                                    QStringLiteral("master"), QStringLiteral("sw"),
                                    QStringLiteral("up")});
             },
             [&] {
                 return to.ip({QStringLiteral("addr"), QStringLiteral("add"),
                               address + QStringLiteral("/24"), QStringLiteral("dev"), end});
             },
             [&] {
                 return to.ip(
                     {QStringLiteral("link"), QStringLiteral("set"), end, QStringLiteral("up")});
             }});
    };
    const QString wired = FirstProblem(
        {[&] {
             return mallory.ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("sw"),
                                QStringLiteral("type"), QStringLiteral("bridge")});
         },
         [&] {
             return mallory.ip({QStringLiteral("addr"), QStringLiteral("add"),
                                MalloryAddress + QStringLiteral("/24"), QStringLiteral("dev"),
                                QStringLiteral("sw")});
         },
         [&] {
             return mallory.ip({QStringLiteral("addr"), QStringLiteral("add"),
                                MalloryLinkLocal + QStringLiteral("/64"), QStringLiteral("dev"),
                                QStringLiteral("sw"), QStringLiteral("nodad")});
         },
         [&] {
             return mallory.ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("sw"),
                                QStringLiteral("up")});
         },
         [&] {
             return cable(*aliceNet_, QStringLiteral("swa"), QStringLiteral("tva"), AliceAddress);
         },
         [&] {
             return cable(*bobNet_, QStringLiteral("swb"), QStringLiteral("tvb"), BobAddress);
         }});
    QVERIFY2(wired.isEmpty(), qPrintable(wired));

    aliceResponder_ =
        std::make_unique<MdnsResponder>(*aliceNet_, AliceComputer, QStringLiteral("tva"), false);
    bobResponder_ =
        std::make_unique<MdnsResponder>(*bobNet_, BobComputer, QStringLiteral("tvb"), false);
    for (MdnsResponder* responder : {aliceResponder_.get(), bobResponder_.get()}) {
        const QString started = responder->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }
    alice_ = std::make_unique<ProgramCopy>(*screens_.alice, *aliceNet_, layout_);
    alice_->setSystemBus(aliceResponder_->busAddress());
    bob_ = std::make_unique<ProgramCopy>(*screens_.bob, *bobNet_, layout_);
    bob_->setSystemBus(bobResponder_->busAddress());
    storm_ = std::make_unique<Storm>(malloryNet_->socket(SOCK_DGRAM),
                                     malloryNet_->socket(SOCK_DGRAM, AF_INET6));
    const QString prepared = storm_->prepare(MalloryAddress, QStringLiteral("sw"));
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
}

void TestE2eLanStorm::cleanupTestCase() {
    storm_.reset();
    alice_.reset();
    bob_.reset();
    aliceResponder_.reset();
    bobResponder_.reset();
    screens_.reset();
    aliceNet_.reset();
    bobNet_.reset();
    malloryNet_.reset();
}

void TestE2eLanStorm::cleanup() {
    screens_.saveIfFailed();
}

QString TestE2eLanStorm::browse(const NetworkNamespace& network, const MdnsResponder& responder,
                                QByteArray& lines) const {
    const CommandResult browsed = RunCommand(
        QStringLiteral("ip"),
        {QStringLiteral("netns"), QStringLiteral("exec"), network.name(), QStringLiteral("env"),
         QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + responder.busAddress(),
         QStringLiteral("avahi-browse"), QStringLiteral("--parsable"),
         QStringLiteral("--terminate"), QStringLiteral("--no-db-lookup"),
         QStringLiteral("_tavlinor._tcp")},
        60000);
    lines = browsed.output;
    return browsed.failure;
}

QString TestE2eLanStorm::listedBy(const NetworkNamespace& network, const MdnsResponder& responder,
                                  const QString& computer, int timeoutMs) const {
    // "+;tva;IPv4;NAME;_tavlinor._tcp;local".
    const QByteArray found =
        (QLatin1Char(';') + computer + QStringLiteral(";_tavlinor._tcp;")).toLatin1();
    return WaitUntilFine(
        [&] {
            QByteArray lines;
            if (const QString failed = browse(network, responder, lines); !failed.isEmpty())
                return failed;
            for (const QByteArray& line : lines.split('\n'))
                if (line.startsWith('+') && line.contains(found))
                    return QString();
            return QStringLiteral("%1 is not listed").arg(computer);
        },
        timeoutMs);
}

QString TestE2eLanStorm::resolvedBy(const MdnsResponder& responder, const QString& computer,
                                    const QString& address, int timeoutMs) const {
    const QString connection = QStringLiteral("storm-check-") + computer;
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    QDBusConnection bus = QDBusConnection::connectToBus(responder.busAddress(), connection);
    return WaitUntilFine(
        [&] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Avahi"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.Avahi.Server"), QStringLiteral("ResolveService"));
            // Any interface, IPv4, the name, the service, the domain, IPv4, no flags.
            call.setArguments({-1, 0, computer, QStringLiteral("_tavlinor._tcp"),
                               QStringLiteral("local"), 0, 0u});
            const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
            if (reply.type() != QDBusMessage::ReplyMessage)
                return QStringLiteral("%1 does not resolve: %2")
                    .arg(computer, reply.errorMessage());
            const QString at = reply.arguments().value(7).toString();
            return at == address ? QString()
                                 : QStringLiteral("%1 resolves to %2").arg(computer, at);
        },
        timeoutMs);
}

QString TestE2eLanStorm::linksFromTheList(const ProgramCopy& copy, const ProgramCopy& other) const {
    QRect dialog;
    const QString offered = WaitUntilFine(
        [&] {
            if (const QString opened = ConnectList::Open(copy, dialog); !opened.isEmpty())
                return opened;
            bool named = false;
            if (const QString problem = ConnectList::DownPutsName(
                    copy, dialog, ConnectList::FieldWriting(copy, dialog), 1000, named);
                !problem.isEmpty())
                return problem;
            if (named)
                return QString();
            copy.display().key(QStringLiteral("Escape"));
            copy.display().waitForWindows(ConnectList::Title(), 0);
            return QStringLiteral("no computer in the list");
        },
        // Past the minute the flood's names live, once it has ended.
        180000);
    if (!offered.isEmpty())
        return offered;
    if (const QString pressed = copy.display().key(QStringLiteral("Return")); !pressed.isEmpty())
        return pressed;
    return WaitUntilFine([&] {
        return copy.statusBar() != listening_ && other.statusBar() != listening_
                   ? QString()
                   : QStringLiteral("the copies are not linked");
    });
}

// The storm goes on while Alice's copy starts: it is announced within seconds (the other
// computer's responder lists it), and Bob's copy, started meanwhile, comes into her list, the
// only one there that resolves, and the two are linked from it.
void TestE2eLanStorm::foundThroughTheStorm() {
    storm_->start();
    // Both responders' caches full of the flood before the copy starts.
    QVERIFY(WaitUntilFine([&] {
                return storm_->rounds() >= 3 ? QString() : QStringLiteral("the storm is slow");
            }).isEmpty());
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY2(alice_->start().isEmpty(), qPrintable(alice_->output()));
    listening_ = alice_->statusBar();
    const QString announced = listedBy(*bobNet_, *bobResponder_, AliceComputer, AnnouncedWithinMs);
    QVERIFY2(announced.isEmpty(), qPrintable(announced));
    qInfo("Alice's copy was announced at most %lld ms after its start, %d rounds of %d names into "
          "the storm",
          sinceStart.elapsed(), storm_->rounds(), NamesPerRound);

    QVERIFY2(bob_->start().isEmpty(), qPrintable(bob_->output()));
    const QString bobAnnounced =
        listedBy(*aliceNet_, *aliceResponder_, BobComputer, AnnouncedWithinMs);
    QVERIFY2(bobAnnounced.isEmpty(), qPrintable(bobAnnounced));
    sinceStart.restart();
    const QString linked = linksFromTheList(*alice_, *bob_);
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    qInfo("Bob was in Alice's list and linked %lld ms after he was announced, %d rounds into the "
          "storm",
          sinceStart.elapsed(), storm_->rounds());
    QVERIFY(alice_->boxes().isEmpty());
    QVERIFY(bob_->boxes().isEmpty());
}

// Once the storm ends, every real copy resolves: each by the other's responder, and a copy that
// starts again comes back into the other's list while the flood's names still fill the
// responders' caches, until they expire.
void TestE2eLanStorm::everythingResolvesAfterTheStorm() {
    QVERIFY2(alice_->running() && bob_->running(), "the copies of the test before are not running");
    storm_->stop();
    const QString alice = resolvedBy(*bobResponder_, AliceComputer, AliceAddress, 60000);
    QVERIFY2(alice.isEmpty(), qPrintable(alice));
    // Started again as after a logout, on a display of its own.
    bob_.reset();
    screens_.bob = std::make_unique<VirtualDisplay>();
    QVERIFY2(screens_.bob->start().isEmpty(), "no display for Bob's copy started again");
    bob_ = std::make_unique<ProgramCopy>(*screens_.bob, *bobNet_, layout_);
    bob_->setSystemBus(bobResponder_->busAddress());
    QVERIFY2(bob_->start().isEmpty(), qPrintable(bob_->output()));
    const QString bob = resolvedBy(*aliceResponder_, BobComputer, BobAddress, 60000);
    QVERIFY2(bob.isEmpty(), qPrintable(bob));
    const QString linked = linksFromTheList(*bob_, *alice_);
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    alice_->stop();
    bob_->stop();
}

QTEST_MAIN(TestE2eLanStorm)
#include "tst_e2e_lanstorm.moc"
