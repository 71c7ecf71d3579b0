// SPDX-License-Identifier: MIT
#include "platform/sockets/ownaddress.h"

#include <QTest>

// The list of own addresses is passed in by the test, so the results do not depend on the
// interfaces of the machine that runs it.
class TestOwnAddress : public QObject {
    Q_OBJECT

private slots:
    void thisComputer_data();
    void thisComputer();
    void canonical_data();
    void canonical();
};

void TestOwnAddress::thisComputer_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ours");

    // This computer's interfaces hold these, as the kernel lists them.
    QTest::newRow("own IPv4") << "192.168.1.20" << true;
    // The list holds the plain IPv4 form, so the ::ffff: form has to be folded to it before the
    // two are compared.
    QTest::newRow("own IPv4 in IPv6 form") << "::ffff:192.168.1.20" << true;
    QTest::newRow("own IPv6") << "2001:db8::20" << true;
    QTest::newRow("own IPv6, other case and zeros") << "2001:DB8:0:0::20" << true;
    // The list holds fe80::20 with the scope eth0. This row has no scope and the next has eth1,
    // and both must still match: the interface name does not count.
    QTest::newRow("own link-local, no interface named") << "fe80::20" << true;
    QTest::newRow("own link-local on another interface") << "fe80::20%eth1" << true;
    // None of the unspecified addresses is in the list; they are recognised by their kind. The
    // same holds for the multicast rows below.
    QTest::newRow("unspecified IPv6") << "::" << true;
    QTest::newRow("unspecified IPv4") << "0.0.0.0" << true;
    QTest::newRow("unspecified IPv4 in IPv6 form") << "::ffff:0.0.0.0" << true;
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("loopback, another of its addresses") << "127.0.1.1" << true;
    QTest::newRow("loopback in IPv6 form") << "::ffff:127.0.0.1" << true;
    QTest::newRow("IPv6 loopback") << "::1" << true;
    QTest::newRow("multicast") << "224.0.0.251" << true;
    QTest::newRow("multicast in IPv6 form") << "::ffff:239.1.2.3" << true;
    QTest::newRow("IPv6 multicast") << "ff02::fb" << true;
    QTest::newRow("no address") << "" << true;
    QTest::newRow("a neighbour") << "192.168.1.21" << false;
    QTest::newRow("a neighbour in IPv6 form") << "::ffff:192.168.1.21" << false;
    QTest::newRow("a neighbour's IPv6") << "2001:db8::21" << false;
    // The scope equals that of the own link-local address, but the last group is 21 and not 20, so
    // it is another computer.
    QTest::newRow("a neighbour's link-local") << "fe80::21%eth0" << false;
    // Not the same as our 192.168.1.20: only the ::ffff: prefix is IPv4 in IPv6 form.
    QTest::newRow("IPv4-compatible form of our IPv4") << "::192.168.1.20" << false;
}

void TestOwnAddress::thisComputer() {
    QFETCH(QString, address);
    QFETCH(bool, ours);
    QHostAddress linkLocal(QStringLiteral("fe80::20"));
    // The scope is set apart from the address, so that the listed entry carries an interface name
    // as a link-local address does on a real system.
    linkLocal.setScopeId(QStringLiteral("eth0"));
    const QList<QHostAddress> own{QHostAddress(QStringLiteral("127.0.0.1")),
                                  QHostAddress(QStringLiteral("192.168.1.20")),
                                  QHostAddress(QStringLiteral("::1")),
                                  QHostAddress(QStringLiteral("2001:db8::20")), linkLocal};
    QCOMPARE(IsThisComputer(QHostAddress(address), own), ours);
}

void TestOwnAddress::canonical_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("IPv4") << "10.0.0.2"
                          << "10.0.0.2";
    QTest::newRow("IPv4 in IPv6 form") << "::ffff:10.0.0.2"
                                       << "10.0.0.2";
    QTest::newRow("IPv6") << "2001:db8::1"
                          << "2001:db8::1";
    // Two addresses that differ just in the interface name come out equal once the scope is
    // dropped.
    QTest::newRow("scope left out") << "fe80::1%eth0"
                                    << "fe80::1";
}

void TestOwnAddress::canonical() {
    QFETCH(QString, address);
    QFETCH(QString, canonical);
    const QHostAddress folded = CanonicalAddress(QHostAddress(address));
    QCOMPARE(folded.toString(), canonical);
    // A leftover scope is checked by itself, so a failure points at the scope and not at the
    // address text.
    QCOMPARE(folded.scopeId(), QString());
}

// Nothing here needs an event loop or an application object, so the test runs without one.
QTEST_APPLESS_MAIN(TestOwnAddress)
#include "tst_ownaddress.moc"
