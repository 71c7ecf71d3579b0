// SPDX-License-Identifier: MIT
// Which found name is resolved next, while a flood of names waits.
#include <QMap>
#include <QTest>

#include "lan/resolvequeue.h"

namespace {

// Scripts of text steps become add, remove, failed and take calls on one queue, and the names the
// takes hand out are compared with those expected. Time is a plain number passed in with a step,
// so a back-off of seconds is tested without waiting. What a take returned is kept by name,
// because failed() wants that whole entry back. The sightings differ in their name alone, so the
// same name in two steps means the same sighting. Back-off lengths and the bound on waiting names
// have tests of their own.
ResolveQueue::Sighting Named(const QString& name) {
    return {2, 0, name};
}

} // namespace

class TestResolveQueue : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void backOff_data();
    void backOff();
    void bounded();
};

void TestResolveQueue::order_data() {
    // "+a" a fresh sighting, "-a" gone, "take@T" the next at T ms, "fail a@T" its try failed.
    QTest::addColumn<QStringList>("steps");
    // What each take gave: a name, "none", or "none, due T".
    QTest::addColumn<QStringList>("taken");

    QTest::newRow("fresh ones: the newest and the oldest in turn")
        << QStringList{"+a", "+b", "+c", "take@0", "take@0", "take@0", "take@0"}
        << QStringList{"c", "a", "b", "none"};
    // Newest first gives f4, then the oldest, bob; taking the newest alone would give f3 next.
    QTest::newRow("one buried under a flood of newer names still comes")
        << QStringList{"+bob", "+f1", "+f2", "+f3", "+f4", "take@0", "take@0"}
        << QStringList{"f4", "bob"};
    QTest::newRow("seen twice, waits once")
        << QStringList{"+a", "+a", "take@0", "take@0"} << QStringList{"a", "none"};
    QTest::newRow("gone before its turn")
        << QStringList{"+a", "+b", "-b", "take@0", "take@0"} << QStringList{"a", "none"};
    // The first failure at 0 makes x due at 0 + 5000; a take at exactly 5000 already gets it.
    QTest::newRow("a failed one waits its back-off while fresh ones go")
        << QStringList{"+x", "take@0", "fail x@0", "+a", "take@100", "take@100", "take@5000"}
        << QStringList{"x", "a", "none, due 5000", "x"};
    // At 5000 both y and x are due: c is the newest, y failed first, a is the oldest, then b as
    // the newest left, then x.
    QTest::newRow("the newest, a failed one, the oldest take turns; the first failed first")
        << QStringList{"+x",        "+y",        "take@0",    "take@0",    "fail y@0",
                       "fail x@0",  "+a",        "+b",        "+c",        "take@5000",
                       "take@5000", "take@5000", "take@5000", "take@5000", "take@5000"}
        << QStringList{"y", "x", "c", "y", "a", "b", "x", "none"};
    QTest::newRow("a fresh flood does not hold back a failed one")
        << QStringList{"+x", "take@0", "fail x@0",  "+a",        "+b",
                       "+c", "+d",     "take@6000", "take@6000", "take@6000"}
        << QStringList{"x", "x", "a", "d"};
    // Failing again at 5000 doubles the wait to 10000, so x is due at 15000 and the take at 10000
    // finds nothing.
    QTest::newRow("failing again waits longer")
        << QStringList{"+x",          "take@0",     "fail x@0",  "take@5000",
                       "fail x@5000", "take@10000", "take@15000"}
        << QStringList{"x", "x", "none, due 15000", "x"};
}

void TestResolveQueue::order() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, taken);

    ResolveQueue queue;
    QMap<QString, ResolveQueue::Waiting> tried;
    QStringList gave;
    for (const QString& step : steps) {
        // "fail x@5000" gives the name x and the time 5000; a step without "@" reads as time 0,
        // which add and remove do not use.
        const QString name = step.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(' '), -1);
        const qint64 at = step.section(QLatin1Char('@'), 1).toLongLong();
        if (step.startsWith(QLatin1Char('+'))) {
            queue.add(Named(step.mid(1)));
        } else if (step.startsWith(QLatin1Char('-'))) {
            queue.remove(Named(step.mid(1)));
        } else if (step.startsWith(QLatin1String("fail "))) {
            // A script must take a name before failing it, else a default entry is handed back
            // here.
            queue.failed(tried.value(name), at);
        } else {
            std::optional<qint64> due;
            const std::optional<ResolveQueue::Waiting> next = queue.take(at, due);
            if (next) {
                // A later take replaces the entry, so a second failure is reported on the second
                // try.
                tried.insert(next->sighting.name, *next);
                gave << next->sighting.name;
            } else {
                gave << (due ? QStringLiteral("none, due %1").arg(*due) : QStringLiteral("none"));
            }
        }
    }
    QCOMPARE(gave, taken);
}

void TestResolveQueue::backOff_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("first") << 1 << qint64(5000);
    QTest::newRow("second") << 2 << qint64(10000);
    QTest::newRow("third") << 3 << qint64(20000);
    QTest::newRow("fifth") << 5 << qint64(80000);
    // Doubling the fifth delay would give 160000; the cap cuts it to 120000.
    QTest::newRow("sixth, at the most") << 6 << qint64(120000);
    QTest::newRow("many") << 40 << qint64(120000);
}

void TestResolveQueue::backOff() {
    QFETCH(int, failures);
    QFETCH(qint64, delay);
    QCOMPARE(ResolveQueue::RetryDelayMs(failures), delay);
}

// A flood of names fills the queue only so far: the oldest gives way.
void TestResolveQueue::bounded() {
    ResolveQueue queue;
    // Filling exactly to the limit must drop nothing; only the add after it does.
    for (int i = 0; i < ResolveQueue::MostWaiting; ++i)
        QCOMPARE(queue.add(Named(QString::number(i))), std::nullopt);
    const std::optional<ResolveQueue::Sighting> dropped = queue.add(Named(QStringLiteral("new")));
    QVERIFY(dropped);
    QCOMPARE(dropped->name, QStringLiteral("0"));
    QVERIFY(!queue.contains(Named(QStringLiteral("0"))));
    QVERIFY(queue.contains(Named(QStringLiteral("new"))));
    // The second oldest stays: one add pushes out one name.
    QVERIFY(queue.contains(Named(QStringLiteral("1"))));
}

QTEST_APPLESS_MAIN(TestResolveQueue)
#include "tst_resolvequeue.moc"
