// SPDX-License-Identifier: MIT
#include <QTest>

#include "net/receivedmessage.h"
#include "support/faulttext.h"

using Kind = ReceivedMessage::Kind;

// Checks how raw received bytes are sorted into nothing, a new game, a move or a chat line. Qt
// Test runs the data function first, then the test body once for each row. A row holds the input
// bytes and the expected text, kind, coordinates and fault text, where an empty fault means
// success.
class TestReceivedMessage : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
};

void TestReceivedMessage::reading_data() {
    // The column order and types must match the values streamed into each row, and the names must
    // match those fetched in the test body.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("fault");

    const auto move = [](const char* name, const char* text, int x, int y) {
        QTest::newRow(name) << QByteArray(text) << QString::fromLatin1(text) << Kind::Move << x << y
                            << QString();
    };
    // A malformed move keeps its kind and text but reports 0,0; digits is the number text the
    // fault should quote, empty where no digits were found.
    const auto malformed = [](const char* name, const char* text, const char* digits) {
        QTest::newRow(name) << QByteArray(text) << QString::fromLatin1(text) << Kind::Move << 0 << 0
                            << NotAnInteger(QLatin1String(digits));
    };
    const auto chat = [](const char* name, const QByteArray& bytes, const QString& text) {
        QTest::newRow(name) << bytes << text << Kind::Chat << 0 << 0 << QString();
    };

    QTest::newRow("empty") << QByteArray() << QString() << Kind::Nothing << 0 << 0 << QString();
    QTest::newRow("new game") << QByteArray("{new}") << QStringLiteral("{new}") << Kind::NewGame
                              << 0 << 0 << QString();
    move("move", "{3,14}", 3, 14);
    move("last cell", "{25,25}", 25, 25);
    move("nothing placed yet", "{0,0}", 0, 0);
    // Parsing applies no board limit, so 26 comes through unchanged.
    move("off the board", "{26,1}", 26, 1);
    move("new game joined to a move", "{new}{5,6}", 5, 6);
    move("two moves: x before the first comma, y after the last", "{3,4}{5,6}", 3, 6);
    move("signs skipped", "{-3,-4}", 3, 4);
    move("leading zeros", "{007,1}", 7, 1);
    malformed("move then a chat line", "{3,4}Guest: yes, ok", "");
    malformed("no comma", "{12", "");
    malformed("new game in capitals", "{NEW}", "");
    malformed("new game and a space", "{new} ", "");
    malformed("a name in braces", "{Guest}: hello", "");
    // 2147483648 is one past the largest 32-bit int. The valid x of 1 is not kept: both
    // coordinates are expected as 0.
    malformed("y too big", "{1,2147483648}", "2147483648");
    // x is read first: its fault is the one told.
    malformed("both too big", "{2147483648,99999999999}", "2147483648");
    chat("chat line", "Guest: hi", QStringLiteral("Guest: hi"));
    chat("chat line then a move", "Guest: hi{3,4}", QStringLiteral("Guest: hi{3,4}"));
    chat("second half of a split move", ",13}", QStringLiteral(",13}"));
    // Only a brace in first position makes a move, so one leading space turns this into chat.
    chat("a space before a move", " {3,4}", QStringLiteral(" {3,4}"));
    // The wire's code page, one byte a letter: read as Latin-1 it would be other letters.
    chat("Russian", QByteArray::fromHex("c3eef1f2fc3a20eff0e8e2e5f2"),
         QStringLiteral("Гость: привет"));
}

void TestReceivedMessage::reading() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(Kind, kind);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, fault);

    const ReceivedMessage message = ReadReceivedMessage(bytes);
    QCOMPARE(message.kind, kind);
    QCOMPARE(message.text, text);
    QCOMPARE(message.x, x);
    QCOMPARE(message.y, y);
    QCOMPARE(FaultText(message.fault), fault);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestReceivedMessage)
#include "tst_receivedmessage.moc"
