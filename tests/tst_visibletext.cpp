// SPDX-License-Identifier: MIT
#include "platform/base/visibletext.h"

#include <QTest>

// Checks that VisibleText turns control, direction-changing, separator and invisible characters
// into backslash escapes, doubles real backslashes and leaves ordinary text alone. Qt Test pairs
// the two slots by name: visible_data fills a table of input and expected text, and visible runs
// once for each row and compares. No row needs an application object, hence the APPLESS main.
class TestVisibleText : public QObject {
    Q_OBJECT

private slots:
    void visible_data();
    void visible();
};

void TestVisibleText::visible_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "alice-pc"
                           << "alice-pc";
    QTest::newRow("plain Cyrillic, unchanged")
        << QStringLiteral("Компьютер Алисы") << QStringLiteral("Компьютер Алисы");
    QTest::newRow("not BMP, unchanged") << QStringLiteral("игра 🎲") << QStringLiteral("игра 🎲");
    QTest::newRow("line break") << "bob\n12:00 accepted 10.0.0.66"
                                << "bob\\n12:00 accepted 10.0.0.66";
    QTest::newRow("carriage return and tab") << "a\rb\tc"
                                             << "a\\rb\\tc";
    // The \x escape ends at the first character that is not a hex digit, so "[" and "]" are
    // characters of their own.
    QTest::newRow("terminal escape") << "\x1b[2J\x1b]0;owned\x07"
                                     << "\\x1b[2J\\x1b]0;owned\\x07";
    // The NUL is joined on as a QChar, because one inside a plain char literal would end the text
    // there.
    QTest::newRow("NUL and DEL") << QString(QStringLiteral("a") + QChar(0) +
                                            QStringLiteral("b\x7f"))
                                 << "a\\x00b\\x7f";
    QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << "a\\x85b";
    QTest::newRow("right-to-left override")
        << QStringLiteral("\u202eevil\u202cgpj.exe") << "\\u202eevil\\u202cgpj.exe";
    QTest::newRow("isolates and marks")
        << QStringLiteral("\u2067x\u2069\u200f") << "\\u2067x\\u2069\\u200f";
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("a\u2028b\u2029") << "a\\u2028b\\u2029";
    QTest::newRow("invisible: zero width space, byte order mark")
        << QStringLiteral("a\u200bb\ufeff") << "a\\u200bb\\ufeff";
    // U+E0041 takes two UTF-16 units but is expected as one eight-digit escape, so the pair has to
    // be judged as a whole.
    QTest::newRow("a format character past the BMP")
        << QStringLiteral("a\U000E0041") << "a\\U000e0041";
    QTest::newRow("a lone surrogate") << QString(QStringLiteral("a") + QChar(0xd800)) << "a\\ud800";
    // So that no text can pass for the escape of another.
    QTest::newRow("backslash doubled") << "a\\nb"
                                       << "a\\\\nb";
    QTest::newRow("empty") << ""
                           << "";
}

void TestVisibleText::visible() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(VisibleText(text), shown);
}

QTEST_APPLESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
