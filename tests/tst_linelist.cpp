#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "platform/linelist.h"
#include "platform/linesbox.h"

namespace {

// The list drawn by hand and a read-only plain-text edit without wrapping, the look it keeps,
// side by side in one window with the move list's size, font and colours.
struct Pair {
    Pair() {
        window.resize(260, 140);
        QFont font = window.font();
        font.setPixelSize(11);
        window.setFont(font);
        QPalette face = window.palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        reference = new LinesBox(&window);
        reference->setLineWrapMode(QPlainTextEdit::NoWrap);
        list = new LineList(&window);
        reference->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        reference->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        reference->setPalette(face);
        list->setPalette(face);
        reference->setGeometry(5, 5, 111, 109);
        list->setGeometry(130, 5, 111, 109);
    }

    void append(const QString& line) {
        reference->appendLine(line);
        list->appendLine(line);
    }

    // Empty when both show the same pixels on the screen, else where they first differ. What the
    // screen holds, not a fresh paint: a line drawn in the wrong place, or pixels scrolled the
    // wrong way, stay there.
    QString difference() {
        QApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
        const QImage expected = screen.copy(reference->geometry());
        const QImage shown = screen.copy(list->geometry());
        if (expected.size() != shown.size())
            return QStringLiteral("sizes differ");
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (expected.pixel(x, y) != shown.pixel(x, y))
                    return QStringLiteral("pixel %1,%2 differs").arg(x).arg(y);
        return {};
    }

    QWidget window;
    LinesBox* reference = nullptr;
    LineList* list = nullptr;
};

} // namespace

class TestLineList : public QObject {
    Q_OBJECT

private slots:
    void looksLikeThePlainTextEdit_data();
    void looksLikeThePlainTextEdit();
    void scrollsLikeThePlainTextEdit();
    void clearedLooksNew();
    void selectsAndCopies();
    void keysDoNotEdit();
};

void TestLineList::looksLikeThePlainTextEdit_data() {
    QTest::addColumn<QStringList>("lines");
    QStringList moves{QStringLiteral("{new}")};
    for (int i = 1; i <= 40; ++i)
        moves.append(QStringLiteral("{%1,%2}").arg(i % 25 + 1).arg(i * 7 % 25 + 1));
    QTest::newRow("empty") << QStringList();
    QTest::newRow("new game") << moves.mid(0, 1);
    QTest::newRow("a few moves") << moves.mid(0, 5);
    // Around the point where the view fills and starts to follow the last line.
    for (int count = 6; count <= 10; ++count)
        QTest::addRow("%d lines", count) << moves.mid(0, count);
    QTest::newRow("a whole game's worth") << moves;
    QTest::newRow("wider than the view")
        << QStringList{QStringLiteral("{new}"), QStringLiteral("{3,4} and a long tail of text"),
                       QStringLiteral("{5,6}")};
    QTest::newRow("letters of other scripts")
        << QStringList{QStringLiteral("{new}"), QStringLiteral("{Привет, мир}"),
                       QStringLiteral("{ёж 😀}"), QString(), QStringLiteral("{1,1}")};
}

void TestLineList::looksLikeThePlainTextEdit() {
    QFETCH(QStringList, lines);
    Pair pair;
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    // Appended one at a time on screen, as a game fills the move list.
    for (const QString& line : lines) {
        pair.append(line);
        const QString differs = pair.difference();
        QVERIFY2(differs.isEmpty(), qPrintable(line + QStringLiteral(": ") + differs));
    }
    QCOMPARE(pair.list->lines(), lines);
    QCOMPARE(pair.list->lineCount(), pair.reference->lineCount());
}

void TestLineList::scrollsLikeThePlainTextEdit() {
    Pair pair;
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    pair.append(QStringLiteral("{new}"));
    for (int i = 1; i <= 30; ++i)
        pair.append(QStringLiteral("{%1,%2} move").arg(i).arg(31 - i));
    const auto bars = [](QAbstractScrollArea* area) {
        return QList<int>{area->verticalScrollBar()->maximum(), area->verticalScrollBar()->value(),
                          area->verticalScrollBar()->pageStep(),
                          area->horizontalScrollBar()->maximum()};
    };
    QCOMPARE(bars(pair.list), bars(pair.reference));
    // Scrolled by the bars, as a player drags them, in steps and in leaps.
    for (const int value : {29, 28, 20, 1, 0, 3, 25}) {
        pair.reference->verticalScrollBar()->setValue(value);
        pair.list->verticalScrollBar()->setValue(value);
        const QString differs = pair.difference();
        QVERIFY2(differs.isEmpty(),
                 qPrintable(QStringLiteral("at %1: %2").arg(value).arg(differs)));
    }
    for (const int value : {10, 3, 0}) {
        pair.reference->horizontalScrollBar()->setValue(value);
        pair.list->horizontalScrollBar()->setValue(value);
        const QString differs = pair.difference();
        QVERIFY2(differs.isEmpty(),
                 qPrintable(QStringLiteral("at x %1: %2").arg(value).arg(differs)));
    }
    // Scrolled up, a new line does not pull the view down.
    pair.append(QStringLiteral("{1,1}"));
    QCOMPARE(bars(pair.list), bars(pair.reference));
    QVERIFY2(pair.difference().isEmpty(), qPrintable(pair.difference()));
}

void TestLineList::clearedLooksNew() {
    Pair pair;
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    for (int i = 0; i < 20; ++i)
        pair.append(QStringLiteral("{%1,1} long enough to scroll sideways").arg(i));
    pair.reference->clearLines();
    pair.list->clearLines();
    QCOMPARE(pair.list->lineCount(), 0);
    QCOMPARE(pair.list->lines(), QStringList());
    QVERIFY2(pair.difference().isEmpty(), qPrintable(pair.difference()));
    pair.append(QStringLiteral("{new}"));
    QVERIFY2(pair.difference().isEmpty(), qPrintable(pair.difference()));
}

void TestLineList::selectsAndCopies() {
    LineList list;
    list.resize(111, 109);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (const char* line : {"{new}", "{3,4}", "{12,13}"})
        list.appendLine(QString::fromLatin1(line));
    QCOMPARE(list.selectedText(), QString());

    // A drag from the start of the second line into the third.
    QWidget* const view = list.viewport();
    const QFontMetrics metrics(list.font());
    const int secondLine = 4 + metrics.height() + metrics.height() / 2;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(4, secondLine));
    QTest::mouseMove(view, QPoint(4 + metrics.horizontalAdvance(QStringLiteral("{12")),
                                  secondLine + metrics.height()));
    QTest::mouseRelease(view, Qt::LeftButton, {},
                        QPoint(4 + metrics.horizontalAdvance(QStringLiteral("{12")),
                               secondLine + metrics.height()));
    QCOMPARE(list.selectedText(), QStringLiteral("{3,4}\n{12"));
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("{3,4}\n{12"));

    // A double click takes the word under the pointer; digits joined by a comma are one.
    QTest::mouseDClick(
        view, Qt::LeftButton, {},
        QPoint(4 + metrics.horizontalAdvance(QStringLiteral("{1")), secondLine + metrics.height()));
    QCOMPARE(list.selectedText(), QStringLiteral("12,13"));

    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list.selectedText(), QStringLiteral("{new}\n{3,4}\n{12,13}"));
    // Clearing takes the selection with it.
    list.clearLines();
    QCOMPARE(list.selectedText(), QString());
}

void TestLineList::keysDoNotEdit() {
    LineList list;
    list.resize(111, 109);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.appendLine(QStringLiteral("{new}"));
    list.setFocus();
    QTest::keyClicks(&list, QStringLiteral("typed"));
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(&list, key);
    QTest::keyClick(&list, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(list.lines(), QStringList{"{new}"});
}

QTEST_MAIN(TestLineList)
#include "tst_linelist.moc"
