// SPDX-License-Identifier: MIT
#include "platform/base/listrows.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

// Checks that ChangeRowsInPlace turns a model's rows into a given list without resetting the
// model, so that a persistent index on a kept row stays with that row. Each data row gives the
// list before, the list after and the text to follow, and inPlace runs once for each on a fresh
// model.
class TestListRows : public QObject {
    Q_OBJECT

private slots:
    void inPlace_data();
    void inPlace();
};

void TestListRows::inPlace_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // The row a view has highlighted, kept in both.
    QTest::addColumn<QString>("highlighted");

    QTest::newRow("one comes before it")
        << QStringList{"bob", "carol"} << QStringList{"alice", "bob", "carol"} << "bob";
    QTest::newRow("one goes before it")
        << QStringList{"alice", "bob", "carol"} << QStringList{"bob", "carol"} << "carol";
    // Rows change on both sides of "g": "a" and "e" go, "b", "d" and "h" come, and "g" is at row 3
    // before and after.
    QTest::newRow("some come, some go, around it")
        << QStringList{"a", "c", "e", "g"} << QStringList{"b", "c", "d", "g", "h"} << "g";
    QTest::newRow("all others go") << QStringList{"a", "b", "c"} << QStringList{"b"} << "b";
    QTest::newRow("nothing changes") << QStringList{"a", "b"} << QStringList{"a", "b"} << "a";
    // With no text to follow, only the resulting list and the missing reset are checked.
    QTest::newRow("from nothing") << QStringList{} << QStringList{"a"} << "";
    QTest::newRow("to nothing") << QStringList{"a", "b"} << QStringList{} << "";
    QTest::newRow("kept rows in a new order")
        << QStringList{"b", "a", "c"} << QStringList{"a", "b", "c"} << "c";
}

void TestListRows::inPlace() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, highlighted);

    QStringListModel model(before);
    // Taken before the change, since the model keeps it up to date: in the first data row "bob"
    // moves from row 0 to row 1.
    const QPersistentModelIndex kept =
        highlighted.isEmpty()
            ? QPersistentModelIndex()
            : QPersistentModelIndex(model.index(static_cast<int>(before.indexOf(highlighted))));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ChangeRowsInPlace(model, after);
    QCOMPARE(model.stringList(), after);
    // Comparing the lists alone would also pass for setStringList, which resets the model and so
    // loses a view's current row.
    QCOMPARE(reset.size(), 0);
    if (!highlighted.isEmpty()) {
        QVERIFY(kept.isValid());
        QCOMPARE(kept.data().toString(), highlighted);
    }
}

QTEST_APPLESS_MAIN(TestListRows)
#include "tst_listrows.moc"
