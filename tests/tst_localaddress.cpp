// SPDX-License-Identifier: MIT
#include "net/localaddress.h"

#include <QHostInfo>
#include <QTest>

namespace {

// Checks which IPv4 address is picked for this computer out of those its own name resolves to and
// those of its interfaces. One test hands both lists to ReachableAddress; the other hands
// LocalIPAddress a host lookup, which may have failed, with the interface list. Both build their
// input from the texts of the data rows, so the results do not depend on the machine's own name or
// network. The order of the texts is kept, because it decides between addresses that are equally
// good.
QList<QHostAddress> Addresses(const QStringList& texts) {
    QList<QHostAddress> addresses;
    for (const QString& text : texts)
        addresses.append(QHostAddress(text));
    return addresses;
}

} // namespace

class TestLocalAddress : public QObject {
    Q_OBJECT

private slots:
    void reachableAddress_data();
    void reachableAddress();
    void localIP_data();
    void localIP();
};

// The rows fix an order of preference: a non-loopback IPv4 address of the own name, then the first
// such one of the interfaces, then a loopback address of the own name, then one of the interfaces.
// IPv6 addresses never count, and with nothing else the result is null.
void TestLocalAddress::reachableAddress_data() {
    QTest::addColumn<QStringList>("ofOwnName");
    QTest::addColumn<QStringList>("ofInterfaces");
    QTest::addColumn<QString>("expected"); // empty: no address at all

    QTest::newRow("own name only loopback, interface has one")
        << QStringList{"127.0.1.1"} << QStringList{"127.0.0.1", "10.0.0.5"} << "10.0.0.5";
    QTest::newRow("own name gives one")
        << QStringList{"192.168.1.4"} << QStringList{"127.0.0.1", "10.0.0.5"} << "192.168.1.4";
    QTest::newRow("own name: loopback before a reachable one")
        << QStringList{"127.0.1.1", "192.168.1.4"} << QStringList{"10.0.0.5"} << "192.168.1.4";
    QTest::newRow("first reachable interface")
        << QStringList{} << QStringList{"127.0.0.1", "10.0.0.5", "172.16.0.9"} << "10.0.0.5";
    QTest::newRow("nothing but loopback")
        << QStringList{"127.0.1.1"} << QStringList{"127.0.0.1"} << "127.0.1.1";
    QTest::newRow("loopback of the interfaces only")
        << QStringList{} << QStringList{"::1", "127.0.0.1"} << "127.0.0.1";
    QTest::newRow("no IPv4 at all") << QStringList{"::1"} << QStringList{"::1", "fe80::1"} << "";
    QTest::newRow("nothing") << QStringList{} << QStringList{} << "";
    QTest::newRow("IPv6 ignored") << QStringList{"2001:db8::1", "127.0.1.1"}
                                  << QStringList{"2001:db8::2", "fe80::1", "10.0.0.5"}
                                  << "10.0.0.5";
}

void TestLocalAddress::reachableAddress() {
    QFETCH(QStringList, ofOwnName);
    QFETCH(QStringList, ofInterfaces);
    QFETCH(QString, expected);

    const QHostAddress found = ReachableAddress(Addresses(ofOwnName), Addresses(ofInterfaces));
    // A null address prints as empty text, so the rows with no expected address pass both
    // comparisons.
    QCOMPARE(found.isNull(), expected.isEmpty());
    QCOMPARE(found.toString(), expected);
}

void TestLocalAddress::localIP_data() {
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<QStringList>("ofOwnName");
    QTest::addColumn<QStringList>("ofInterfaces");
    QTest::addColumn<QString>("shown"); // empty: the error box instead

    QTest::newRow("name resolves") << true << QStringList{"192.168.1.4"}
                                   << QStringList{"127.0.0.1", "10.0.0.5"} << "192.168.1.4";
    QTest::newRow("name resolves to loopback only")
        << true << QStringList{"127.0.1.1"} << QStringList{"127.0.0.1", "10.0.0.5"} << "10.0.0.5";
    QTest::newRow("name resolves, loopback everywhere")
        << true << QStringList{"127.0.1.1"} << QStringList{"127.0.0.1"} << "127.0.1.1";
    QTest::newRow("name unknown: first reachable interface")
        << false << QStringList{}
        << QStringList{"127.0.0.1", "::1", "fe80::1", "10.0.0.5", "172.16.0.9"} << "10.0.0.5";
    QTest::newRow("name unknown, loopback only")
        << false << QStringList{} << QStringList{"::1", "127.0.0.1"} << "127.0.0.1";
    QTest::newRow("name unknown, IPv6 only")
        << false << QStringList{} << QStringList{"2001:db8::2", "fe80::1"} << "";
    QTest::newRow("name unknown, no interfaces") << false << QStringList{} << QStringList{} << "";
}

void TestLocalAddress::localIP() {
    QFETCH(bool, resolves);
    QFETCH(QStringList, ofOwnName);
    QFETCH(QStringList, ofInterfaces);
    QFETCH(QString, shown);

    // Filled in by hand, so no name is resolved. A new QHostInfo carries no error, which is why
    // the branch that resolves sets only addresses.
    QHostInfo lookup;
    if (resolves) {
        lookup.setAddresses(Addresses(ofOwnName));
    } else {
        lookup.setError(QHostInfo::HostNotFound);
        lookup.setErrorString(QStringLiteral("Temporary failure in name resolution"));
    }
    const QHostAddress found = LocalIPAddress(lookup, Addresses(ofInterfaces));
    QCOMPARE(found.isNull(), shown.isEmpty());
    QCOMPARE(found.toString(), shown);
}

QTEST_GUILESS_MAIN(TestLocalAddress)
#include "tst_localaddress.moc"
