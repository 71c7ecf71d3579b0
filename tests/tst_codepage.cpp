// SPDX-License-Identifier: MIT
#include <QTest>

#include "platform/base/codepage.h"

// Checks the conversion between QString and a single-byte Cyrillic code page in both directions,
// against fixed expected values and by playing ToCodePage and FromCodePage off against each other.
// Qt Test pairs a slot with the one of the same name plus _data, which fills the rows that the
// slot then fetches by column name. A character the code page lacks has to come out as '?' rather
// than disappear, so that byte positions keep matching character positions. The slots without a
// table sweep the 256 byte values instead.
class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void everyByteDecodes();
    void everyByteRoundTrips();
    void oneByteForEachCharacter_data();
    void oneByteForEachCharacter();
};

void TestCodePage::encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("Hello, world! {1,2} ~")
                           << QByteArray("Hello, world! {1,2} ~");
    QTest::newRow("controls") << QStringLiteral("\t\r\n") << QByteArray("\t\r\n");
    // The length is passed because the constructor taking only a pointer would stop at the NUL and
    // give an empty array.
    QTest::newRow("nul") << QString(QChar(0)) + u'x' << QByteArray("\0x", 2);
    QTest::newRow("russian") << QStringLiteral("Привет") << QByteArray::fromHex("cff0e8e2e5f2");
    QTest::newRow("whole alphabet ends")
        << QStringLiteral("АЯаяЭю") << QByteArray::fromHex("c0dfe0ffddfe");
    // These two letters lie outside the block that holds А..я, so a fixed offset from U+0410 can't
    // produce them: U+0401 goes to 0xa8 and U+0451 to 0xb8.
    QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray::fromHex("a8b8");
    QTest::newRow("numero") << QStringLiteral("№") << QByteArray::fromHex("b9");
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray::fromHex("88");
    QTest::newRow("ukrainian") << QStringLiteral("ЄІЇґ") << QByteArray::fromHex("aab2afb4");
    QTest::newRow("guillemets and dash") << QStringLiteral("«—»") << QByteArray::fromHex("ab97bb");
    QTest::newRow("check mark") << QStringLiteral("✓") << QByteArray("?");
    QTest::newRow("chinese") << QStringLiteral("中") << QByteArray("?");
    QTest::newRow("latin accent") << QStringLiteral("é") << QByteArray("?");
    QTest::newRow("replacement character") << QString(QChar(0xfffd)) << QByteArray("?");
    // One character here is two UTF-16 units, a surrogate pair, and still gives a single '?'.
    QTest::newRow("emoji") << QString::fromUcs4(U"\U0001F600") << QByteArray("?");
    QTest::newRow("emoji between letters")
        << QString::fromUcs4(U"a\U0001F600b") << QByteArray("a?b");
    // 0x1a is a genuine character of the code page as well as a byte converters use for what they
    // can't map. Turning each 0x1a in the output into '?' would therefore break this row and the
    // next.
    QTest::newRow("real substitute") << QString(QChar(0x1a)) << QByteArray("\x1a");
    QTest::newRow("real substitute beside a missing one")
        << QString(QChar(0x1a)) + QStringLiteral("✓") + QChar(0x1a) << QByteArray("\x1a?\x1a");
    // Characters ICU would drop instead of substituting.
    QTest::newRow("zero width space") << QString(QChar(0x200b)) + u'x' << QByteArray("?x");
    QTest::newRow("byte order mark") << QString(QChar(0xfeff)) + u'x' << QByteArray("?x");
    QTest::newRow("word joiner") << QString(QChar(0x2060)) << QByteArray("?");
    // Two separate code points, so two marks, although they are displayed as one symbol.
    QTest::newRow("variation selector")
        << QString(QChar(0x2764)) + QChar(0xfe0f) << QByteArray("??");
    QTest::newRow("ignorable before real substitute")
        << QString(QChar(0x200b)) + QChar(0x1a) + QStringLiteral("✓") << QByteArray("?\x1a?");
    // Half a pair counts as one missing character, wherever it stands, and must not swallow the
    // letters after it: U+D800 followed by "ab" gives "?ab".
    QTest::newRow("lone high surrogate at the end")
        << QStringLiteral("a") + QChar(0xd800) << QByteArray("a?");
    QTest::newRow("lone high surrogate inside")
        << QString(QChar(0xd800)) + QStringLiteral("ab") << QByteArray("?ab");
    QTest::newRow("lone low surrogate") << QStringLiteral("a") + QChar(0xdc00) << QByteArray("a?");
    QTest::newRow("mixed") << QStringLiteral("Ваня: ok ✓ €5 中 Ё")
                           << QByteArray::fromHex("c2e0edff3a206f6b203f208835203f20a8");
}

void TestCodePage::encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToCodePage(text), bytes);
}

void TestCodePage::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("{new} hi") << QStringLiteral("{new} hi");
    QTest::newRow("russian") << QByteArray::fromHex("cff0e8e2e5f2") << QStringLiteral("Привет");
    QTest::newRow("yo, numero, euro") << QByteArray::fromHex("a8b8b988") << QStringLiteral("Ёё№€");
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QStringLiteral("a") + QChar(0) + u'b';
    QTest::newRow("substitute") << QByteArray("\x1a") << QString(QChar(0x1a));
    QTest::newRow("last byte") << QByteArray("\xff") << QStringLiteral("я");
}

void TestCodePage::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(FromCodePage(bytes), text);
}

void TestCodePage::everyByteDecodes() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = FromCodePage(all);
    // Has to come before the loops: a failed QCOMPARE leaves the function, so text.at(b) is not
    // reached with an index past the end.
    QCOMPARE(text.size(), 256);
    for (int b = 0; b < 128; ++b)
        QCOMPARE(text.at(b).unicode(), b);
    // The Cyrillic letters А..я are one block at 0xC0.
    for (int b = 0xc0; b < 256; ++b)
        QCOMPARE(text.at(b).unicode(), 0x410 + (b - 0xc0));
}

void TestCodePage::everyByteRoundTrips() {
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        const QString text = FromCodePage(byte);
        // A byte the code page leaves undefined would come back as U+FFFD and go out as '?'.
        if (text == QString(QChar::ReplacementCharacter))
            continue;
        QCOMPARE(ToCodePage(text), byte);
    }
}

void TestCodePage::oneByteForEachCharacter_data() {
    QTest::addColumn<QString>("text");

    // The rows avoid surrogate pairs, since the test counts UTF-16 units: an emoji would be two
    // units but one byte.
    QTest::newRow("russian and ascii") << QStringLiteral("Привет, world!");
    QTest::newRow("missing characters") << QStringLiteral("✓中ü√∞");
    QTest::newRow("ignorables") << QString(QChar(0x200b)) + QChar(0xfeff) + QChar(0x2060) +
                                       QChar(0xfe0f) + QChar(0x200d);
    QTest::newRow("everything") << QStringLiteral("Ёж ✓") + QChar(0x200b) + QChar(0x1a) +
                                       QChar(0xfe0f) + QStringLiteral("中€");
}

void TestCodePage::oneByteForEachCharacter() {
    QFETCH(QString, text);
    const QByteArray bytes = ToCodePage(text);
    // Equal sizes also keep bytes.at(i) below within range.
    QCOMPARE(bytes.size(), text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString one(text.at(i));
        // Converting each character alone gives the expected byte, so a character whose result
        // depends on its neighbours, or one that shifts the rest, shows up at its own index.
        QCOMPARE(bytes.at(i), ToCodePage(one).at(0));
    }
}

// Runs under QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
