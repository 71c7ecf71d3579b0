// SPDX-License-Identifier: MIT
#include "net/movetext.h"

#include <QTest>

#include <cstdint>

#include "support/faulttext.h"

namespace {

// The number and its fault, written out; empty when there is none.
struct Parsed {
    std::int32_t value;
    QString fault;
};

// QCOMPARE needs plain values on both sides, so the fault goes through FaultText and is compared
// as text with what NotAnInteger gives in the tables.
Parsed Run(const MoveNumber& number) {
    return {number.value, FaultText(number.fault)};
}

} // namespace

// Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
// name without that ending once per row. QFETCH finds a column by its name, so the variable and
// the column must be spelled alike and have the same type.
class TestMoveText : public QObject {
    Q_OBJECT

private slots:
    void newGameTextIsFiveBytes();
    void moveText_data();
    void moveText();
    void parse_data();
    void parse();
    void parseXFromPosition_data();
    void parseXFromPosition();
    void roundTrip_data();
    void roundTrip();
};

void TestMoveText::newGameTextIsFiveBytes() {
    // sizeof counts the terminating zero byte, so five characters give 6. The check also needs
    // NewGameText to be an array: for a pointer, sizeof would give the pointer's size.
    QCOMPARE(sizeof(NewGameText), 6u);
    QCOMPARE(QByteArray(NewGameText), QByteArray("{new}"));
}

void TestMoveText::moveText_data() {
    QTest::addColumn<std::int32_t>("x");
    QTest::addColumn<std::int32_t>("y");
    QTest::addColumn<QString>("text");

    QTest::newRow("ordinary") << 3 << 14 << QStringLiteral("{3,14}");
    QTest::newRow("origin") << 0 << 0 << QStringLiteral("{0,0}");
    QTest::newRow("board corner") << 25 << 25 << QStringLiteral("{25,25}");
    // 2147483647 is 2^31 - 1, the largest std::int32_t. It must come out in full, with no grouping
    // of its digits.
    QTest::newRow("largest") << 2147483647 << 1 << QStringLiteral("{2147483647,1}");
}

void TestMoveText::moveText() {
    QFETCH(std::int32_t, x);
    QFETCH(std::int32_t, y);
    QFETCH(QString, text);
    QCOMPARE(MoveText(x, y), text);
}

// One table for both coordinates: an empty fault column means the number must parse.
void TestMoveText::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::int32_t>("x");
    QTest::addColumn<QString>("xFault");
    QTest::addColumn<std::int32_t>("y");
    QTest::addColumn<QString>("yFault");

    const QString none;
    QTest::newRow("ordinary") << QStringLiteral("{3,14}") << 3 << none << 14 << none;
    // The minus is passed over like other characters that are not digits, so "-3" reads as 3 and
    // not as a negative number or a fault.
    QTest::newRow("minus signs skipped") << QStringLiteral("{-3,-4}") << 3 << none << 4 << none;
    QTest::newRow("leading zeros") << QStringLiteral("{007,1}") << 7 << none << 1 << none;
    QTest::newRow("two-digit x") << QStringLiteral("{26,1}") << 26 << none << 1 << none;
    QTest::newRow("zeros") << QStringLiteral("{0,0}") << 0 << none << 0 << none;
    QTest::newRow("int32 max") << QStringLiteral("{2147483647,2147483647}") << 2147483647 << none
                               << 2147483647 << none;
    // 2147483648 is 2^31, one more than the type holds. The fault quotes the digits that were
    // read, and y still parses as 1: a fault in one coordinate leaves the other alone.
    QTest::newRow("x one past int32 max")
        << QStringLiteral("{2147483648,1}") << 0 << NotAnInteger(QStringLiteral("2147483648")) << 1
        << none;
    QTest::newRow("y one past int32 max") << QStringLiteral("{1,2147483648}") << 1 << none << 0
                                          << NotAnInteger(QStringLiteral("2147483648"));
    // 2^64 + 1: a total kept in 64 bits and checked only at the end would read 1.
    QTest::newRow("x wrapping 64 bits into range")
        << QStringLiteral("{18446744073709551617,1}") << 0
        << NotAnInteger(QStringLiteral("18446744073709551617")) << 1 << none;
    QTest::newRow("y wrapping 64 bits into range")
        << QStringLiteral("{1,18446744073709551617}") << 1 << none << 0
        << NotAnInteger(QStringLiteral("18446744073709551617"));
    // The limit is on the value and not on the count of digits: the zeros add nothing to the
    // total, and 12 and 34 remain.
    QTest::newRow("many leading zeros")
        << QStringLiteral("{0000000000000000000012,0000000000000000000034}") << 12 << none << 34
        << none;
    // 10^20 - 1 does not fit in 64 bits either, so the fault has to quote the digits as text and
    // not a number turned back into text.
    QTest::newRow("twenty nines") << QStringLiteral("{99999999999999999999,99999999999999999999}")
                                  << 0 << NotAnInteger(QStringLiteral("99999999999999999999")) << 0
                                  << NotAnInteger(QStringLiteral("99999999999999999999"));
    // No digit is found for either coordinate, so both faults are built from empty text.
    QTest::newRow("new game text")
        << QStringLiteral("{NEW}") << 0 << NotAnInteger({}) << 0 << NotAnInteger({});
    // Without a comma the walk for x goes on to the end of the text and gives 12, while y has no
    // comma to start after.
    QTest::newRow("no comma") << QStringLiteral("{12") << 12 << none << 0 << NotAnInteger({});
    QTest::newRow("new game then move") << QStringLiteral("{new}{5,6}") << 5 << none << 6 << none;
    // x ends at the first comma and y starts after the last one, so the result mixes the two
    // moves: 3 from the first and 6 from the second.
    QTest::newRow("two moves") << QStringLiteral("{3,4}{5,6}") << 3 << none << 6 << none;
    // The last comma is the one in the chat line, and " ok" after it holds no digits, so y is a
    // fault although the move itself was whole.
    QTest::newRow("move then chat with comma")
        << QStringLiteral("{3,4}Guest: yes, ok") << 3 << none << 0 << NotAnInteger({});
    // Characters that are not digits neither end a number nor spoil it: "1a2" gives 12, and "3b4}"
    // gives 34.
    QTest::newRow("digits split by letters")
        << QStringLiteral("{1a2,3b4}") << 12 << none << 34 << none;
    QTest::newRow("spaces around digits")
        << QStringLiteral("{ 1 2 , 3 }") << 12 << none << 3 << none;
    // The closing brace does not end y. What follows the comma is "4}xyz5", whose digits join to
    // 45.
    QTest::newRow("trailing text after y")
        << QStringLiteral("{3,4}xyz5") << 3 << none << 45 << none;
    QTest::newRow("no digits") << QStringLiteral("{a,b}") << 0 << NotAnInteger({}) << 0
                               << NotAnInteger({});
    QTest::newRow("empty") << QString() << 0 << NotAnInteger({}) << 0 << NotAnInteger({});
    // Unicode classes these as decimal digits, and QChar::isDigit accepts them. The parser must
    // take '0' to '9' alone, so they count as no digits.
    QTest::newRow("arabic-indic digits")
        << QStringLiteral("{\u0663,\u0664}") << 0 << NotAnInteger({}) << 0 << NotAnInteger({});
    QTest::newRow("fullwidth digits")
        << QStringLiteral("{\uFF13,\uFF14}") << 0 << NotAnInteger({}) << 0 << NotAnInteger({});
    QTest::newRow("cyrillic around digits")
        << QStringLiteral("{\u0445 7,\u0443 8}") << 7 << none << 8 << none;
}

void TestMoveText::parse() {
    QFETCH(QString, text);
    QFETCH(std::int32_t, x);
    QFETCH(QString, xFault);
    QFETCH(std::int32_t, y);
    QFETCH(QString, yFault);

    // A number with its fault is 0, so that no caller can place a mark it did not read.
    const Parsed parsedX = Run(ParseMoveX(1, text));
    QCOMPARE(parsedX.fault, xFault);
    QCOMPARE(parsedX.value, x);
    const Parsed parsedY = Run(ParseMoveY(text));
    QCOMPARE(parsedY.fault, yFault);
    QCOMPARE(parsedY.value, y);
}

// Positions count from 1. In "{12,5}" the brace is 1, the digits of x are 2 and 3, the comma is 4,
// the 5 is at 5 and the closing brace at 6.
void TestMoveText::parseXFromPosition_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::int32_t>("start");
    QTest::addColumn<std::int32_t>("x");
    QTest::addColumn<QString>("fault");

    const QString none;
    QTest::newRow("past the brace") << QStringLiteral("{12,5}") << 2 << 12 << none;
    // The walk does not step back to the start of the number: from position 3 it sees just the "2"
    // of 12.
    QTest::newRow("inside x") << QStringLiteral("{12,5}") << 3 << 2 << none;
    QTest::newRow("at the comma") << QStringLiteral("{12,5}") << 4 << 0 << NotAnInteger({});
    // Past the first comma only the next one ends the walk.
    QTest::newRow("after the comma") << QStringLiteral("{12,5}") << 5 << 5 << none;
    // Position 6 is the second opening brace, so the first comma met from there is the one after
    // 5.
    QTest::newRow("second move") << QStringLiteral("{3,4}{5,6}") << 6 << 5 << none;
    QTest::newRow("last character") << QStringLiteral("{12,5}") << 6 << 0 << NotAnInteger({});
    // A start beyond the six characters must end as a fault, without reading outside the text.
    QTest::newRow("past the end") << QStringLiteral("{12,5}") << 40 << 0 << NotAnInteger({});
    // This text has no brace, so the digit itself is at position 1. A start taken one character
    // too far would lose the 7 and give a fault.
    QTest::newRow("zero counts as one") << QStringLiteral("7,5") << 0 << 7 << none;
    QTest::newRow("negative counts as one") << QStringLiteral("7,5") << -3 << 7 << none;
}

void TestMoveText::parseXFromPosition() {
    QFETCH(QString, text);
    QFETCH(std::int32_t, start);
    QFETCH(std::int32_t, x);
    QFETCH(QString, fault);

    const Parsed parsed = Run(ParseMoveX(start, text));
    QCOMPARE(parsed.fault, fault);
    QCOMPARE(parsed.value, x);
}

void TestMoveText::roundTrip_data() {
    QTest::addColumn<std::int32_t>("x");
    QTest::addColumn<std::int32_t>("y");

    QTest::newRow("origin") << 0 << 0;
    QTest::newRow("first cell") << 1 << 1;
    // One digit against two: the text is "{9,10}", so a reader that counted on equal widths would
    // fail here.
    QTest::newRow("mixed widths") << 9 << 10;
    QTest::newRow("last cell") << 25 << 25;
    QTest::newRow("largest") << 2147483647 << 2147483647;
}

void TestMoveText::roundTrip() {
    QFETCH(std::int32_t, x);
    QFETCH(std::int32_t, y);
    const QString text = MoveText(x, y);
    // Position 1 is the brace and position 2 the first digit of x, so both starts must read the
    // same number.
    for (const MoveNumber& number : {ParseMoveX(1, text), ParseMoveX(2, text)}) {
        QVERIFY(!number.fault);
        QCOMPARE(number.value, x);
    }
    QVERIFY(!ParseMoveY(text).fault);
    QCOMPARE(ParseMoveY(text).value, y);
}

// The class is declared in this source file, so the moc output has to be included after it;
// otherwise the meta-object code that Q_OBJECT needs would not be linked in.
QTEST_GUILESS_MAIN(TestMoveText)
#include "tst_movetext.moc"
