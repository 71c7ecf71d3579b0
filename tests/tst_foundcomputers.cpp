// SPDX-License-Identifier: MIT
// The list of other copies found on the LAN, as the responder's reports build it.
#include <QTest>

#include "lan/foundcomputers.h"

namespace {

using Sighting = FoundComputers::Sighting;

// One report: seen (+) or gone (-), on an interface and protocol, with its address.
struct Report {
    bool seen;
    Sighting sighting;
    QString address;
    // The host name it resolved on.
    QString host;
};

// The interface numbers match the scope ids in the link-local addresses below: fe80::20%2 is seen
// on Wired, fe80::20%3 on Wireless.
constexpr int Wired = 2;
constexpr int Wireless = 3;
constexpr int IPv4 = 0;
constexpr int IPv6 = 1;

// The default host makes sightings of one name count as one computer. Rows about rival claims to a
// name must pass their own hosts.
Report Seen(int interface, int protocol, const QString& name, const QString& address,
            const QString& host = QStringLiteral("otherpc.local")) {
    return {true, {interface, protocol, name}, address, host};
}
// A departure is matched by interface, protocol and name alone, so address and host stay empty and
// reports() never reads them.
Report Gone(int interface, int protocol, const QString& name) {
    return {false, {interface, protocol, name}, {}, {}};
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace has closed.
Q_DECLARE_METATYPE(QList<Report>)

class TestFoundComputers : public QObject {
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void bounded();
};

// Every row streams its values in column order: reports, changes, names, addresses. The changes
// list needs one entry per report, since reports() compares the two lists whole.
void TestFoundComputers::reports_data() {
    QTest::addColumn<QList<Report>>("reports");
    // Whether each report changed what the list shows.
    QTest::addColumn<QList<bool>>("changes");
    QTest::addColumn<QStringList>("names");
    // The addresses of the first name, when there is one.
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("nothing found")
        << QList<Report>{} << QList<bool>{} << QStringList{} << QStringList{};
    QTest::newRow("one computer") << QList<Report>{Seen(Wired, IPv4, "otherpc", "192.168.1.20")}
                                  << QList<bool>{true} << QStringList{"otherpc"}
                                  << QStringList{"192.168.1.20"};
    // Plain code order would put "Beta" first, as B (66) comes before a (97). "Beta" and "beta"
    // tie once case is set aside, yet both stay listed.
    QTest::newRow("sorted as a person looks, case aside")
        << QList<Report>{Seen(Wired, IPv4, "zeta", "192.168.1.3"),
                         Seen(Wired, IPv4, "Beta", "192.168.1.2"),
                         Seen(Wired, IPv4, "alpha", "192.168.1.1"),
                         Seen(Wired, IPv4, "beta", "192.168.1.4")}
        << QList<bool>{true, true, true, true} << QStringList{"alpha", "Beta", "beta", "zeta"}
        << QStringList{"192.168.1.1"};
    // Each report counts as a change although the name is listed after the first, because each
    // adds an address.
    QTest::newRow("one name over both protocols and two cables: listed once, every address")
        << QList<Report>{Seen(Wired, IPv4, "otherpc", "192.168.1.20"),
                         Seen(Wired, IPv6, "otherpc", "fe80::20%2"),
                         Seen(Wireless, IPv4, "otherpc", "10.0.0.20"),
                         Seen(Wireless, IPv6, "otherpc", "fe80::20%3")}
        << QList<bool>{true, true, true, true} << QStringList{"otherpc"}
        << QStringList{"192.168.1.20", "fe80::20%2", "10.0.0.20", "fe80::20%3"};
    // The second report still returns true: it is a new sighting, even though names and addresses
    // read the same afterwards.
    QTest::newRow("the same address twice is one address")
        << QList<Report>{Seen(Wired, IPv4, "otherpc", "192.168.1.20"),
                         Seen(Wireless, IPv4, "otherpc", "192.168.1.20")}
        << QList<bool>{true, true} << QStringList{"otherpc"} << QStringList{"192.168.1.20"};
    QTest::newRow("reported again unchanged: no change")
        << QList<Report>{Seen(Wired, IPv4, "otherpc", "192.168.1.20"),
                         Seen(Wired, IPv4, "otherpc", "192.168.1.20")}
        << QList<bool>{true, false} << QStringList{"otherpc"} << QStringList{"192.168.1.20"};
    // The address is not part of what identifies a sighting, so .21 overwrites .20 instead of
    // joining it.
    QTest::newRow("a new address for a sighting replaces the old")
        << QList<Report>{Seen(Wired, IPv4, "otherpc", "192.168.1.20"),
                         Seen(Wired, IPv4, "otherpc", "192.168.1.21")}
        << QList<bool>{true, true} << QStringList{"otherpc"} << QStringList{"192.168.1.21"};
    QTest::newRow("gone from one cable, still on the other")
        << QList<Report>{Seen(Wired, IPv4, "otherpc", "192.168.1.20"),
                         Seen(Wireless, IPv4, "otherpc", "10.0.0.20"), Gone(Wired, IPv4, "otherpc")}
        << QList<bool>{true, true, true} << QStringList{"otherpc"} << QStringList{"10.0.0.20"};
    QTest::newRow("gone from everywhere")
        << QList<Report>{Seen(Wired, IPv4, "otherpc", "192.168.1.20"),
                         Seen(Wired, IPv6, "otherpc", "fe80::20%2"), Gone(Wired, IPv6, "otherpc"),
                         Gone(Wired, IPv4, "otherpc")}
        << QList<bool>{true, true, true, true} << QStringList{} << QStringList{};
    // The four results in turn: nothing to remove, added, removed, nothing left to remove.
    QTest::newRow("gone before it was found, or twice: no change")
        << QList<Report>{Gone(Wired, IPv4, "otherpc"), Seen(Wired, IPv4, "otherpc", "192.168.1.20"),
                         Gone(Wired, IPv4, "otherpc"), Gone(Wired, IPv4, "otherpc")}
        << QList<bool>{false, true, true, false} << QStringList{} << QStringList{};
    // Case is set aside for sorting but not for identity: removing "otherpc" must leave "OtherPC"
    // and its address alone.
    QTest::newRow("names differing in case are two computers")
        << QList<Report>{Seen(Wired, IPv4, "OtherPC", "192.168.1.21"),
                         Seen(Wired, IPv4, "otherpc", "192.168.1.20"), Gone(Wired, IPv4, "otherpc")}
        << QList<bool>{true, true, true} << QStringList{"OtherPC"} << QStringList{"192.168.1.21"};
    // What a stranger on the LAN may call itself, listed so that it can forge nothing.
    QTest::newRow("a line break in a name: one row, the break shown")
        << QList<Report>{Seen(Wired, IPv4, "evil\nalice", "192.168.1.66")} << QList<bool>{true}
        << QStringList{"evil\\nalice"} << QStringList{"192.168.1.66"};
    // The input holds the real control characters; the expected name holds a backslash, a u and
    // four hex digits in place of each.
    QTest::newRow("a right-to-left override shown")
        << QList<Report>{Seen(Wired, IPv4, QStringLiteral("\u202eevil\u202cgpj.exe"),
                              "192.168.1.66")}
        << QList<bool>{true} << QStringList{"\\u202eevil\\u202cgpj.exe"}
        << QStringList{"192.168.1.66"};
    // Host names compare with case aside. Were bob.local and BOB.local taken for two hosts, the
    // name would split into two rows with addresses, as in the next case.
    QTest::newRow("one computer over both protocols, its host named in either case: one row")
        << QList<Report>{Seen(Wired, IPv4, "bob", "192.168.1.20", "bob.local"),
                         Seen(Wired, IPv6, "bob", "fe80::20%2", "BOB.local")}
        << QList<bool>{true, true} << QStringList{"bob"}
        << QStringList{"192.168.1.20", "fe80::20%2"};
    QTest::newRow("two computers claim one name: a row each, with its address")
        << QList<Report>{Seen(Wired, IPv6, "bob", "fe80::66%2", "mallory.local"),
                         Seen(Wired, IPv4, "bob", "192.168.1.20", "bob.local"),
                         Seen(Wireless, IPv4, "bob", "10.0.0.20", "bob.local")}
        << QList<bool>{true, true, true} << QStringList{"bob (192.168.1.20)", "bob (fe80::66%2)"}
        << QStringList{"192.168.1.20", "10.0.0.20"};
    QTest::newRow("the second claimant gone: the name alone again")
        << QList<Report>{Seen(Wired, IPv4, "bob", "192.168.1.20", "bob.local"),
                         Seen(Wired, IPv6, "bob", "fe80::66%2", "mallory.local"),
                         Gone(Wired, IPv6, "bob")}
        << QList<bool>{true, true, true} << QStringList{"bob"} << QStringList{"192.168.1.20"};
}

void TestFoundComputers::reports() {
    QFETCH(QList<Report>, reports);
    QFETCH(QList<bool>, changes);
    QFETCH(QStringList, names);
    QFETCH(QStringList, addresses);

    FoundComputers found;
    QList<bool> changed;
    // add() and remove() both return whether they changed anything, so one list records the
    // outcome of every report in order.
    for (const Report& report : reports)
        changed.append(report.seen
                           ? found.add(report.sighting, QHostAddress(report.address), report.host)
                           : found.remove(report.sighting));
    QCOMPARE(changed, changes);
    QCOMPARE(found.names(), names);
    QStringList shown;
    // value(0) gives an empty string when no names are expected, where at(0) would assert. Such
    // rows then expect no addresses.
    for (const QHostAddress& address : found.addresses(names.value(0)))
        shown.append(address.toString());
    QCOMPARE(shown, addresses);
    // A name that was never reported gives an empty list, whatever the row has put in.
    QVERIFY(found.addresses(QStringLiteral("nobody")).isEmpty());
}

// A LAN that announces without end does not grow the list without end; room comes back as
// sightings go.
void TestFoundComputers::bounded() {
    FoundComputers found;
    // Each index gives a different name and so a separate sighting; a repeated one would be no
    // change and would spoil the count.
    const auto sighting = [](int i) {
        return Sighting{Wired, IPv4, QStringLiteral("flood%1").arg(i)};
    };
    int added = 0;
    for (int i = 0; i < FoundComputers::MaxSightings + 50; ++i)
        added += found.add(sighting(i), QHostAddress(quint32(0x0a000000 + i))) ? 1 : 0;
    QCOMPARE(added, FoundComputers::MaxSightings);
    // Each name has just one sighting here, so the number of names equals the number of sightings
    // held.
    QCOMPARE(found.names().size(), FoundComputers::MaxSightings);
    QVERIFY(found.remove(sighting(0)));
    // The loop stopped at MaxSightings + 49, so this sighting was never offered before, and it
    // fits only because the removal freed one place.
    QVERIFY(found.add(sighting(FoundComputers::MaxSightings + 60), QHostAddress(quint32(1))));
    QCOMPARE(found.names().size(), FoundComputers::MaxSightings);
}

QTEST_GUILESS_MAIN(TestFoundComputers)
#include "tst_foundcomputers.moc"
