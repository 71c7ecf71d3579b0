// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextCursor>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/widgets/linelist.h"

namespace {

// The list drawn by hand and a read-only plain-text edit, the look it keeps, side by side in one
// window, with the size, font and colours of the move list or of the chat area.
struct Pair {
    // Builds both views with the same settings, so that a difference in pixels comes from the
    // drawing alone. `window` is the parent of both and deletes them, which is why plain pointers
    // are enough.
    explicit Pair(bool chat) {
        window.resize(chat ? 920 : 260, 140);
        QFont font = window.font();
        // Sized in pixels and set on the window, from which both views inherit it, so the rows are
        // equally high in the two whatever the resolution of the screen.
        font.setPixelSize(11);
        window.setFont(font);
        reference = new QPlainTextEdit(&window);
        reference->setReadOnly(true);
        reference->setUndoRedoEnabled(false);
        // The chat wraps at the width of the view; the move list keeps its lines whole and scrolls
        // sideways.
        reference->setLineWrapMode(chat ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        list = new LineList(&window);
        list->setWrapsLines(chat);
        for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(reference),
                                          static_cast<QAbstractScrollArea*>(list)}) {
            // Bars that are always there, or always absent, keep the viewport the same size while
            // lines are added.
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setHorizontalScrollBarPolicy(chat ? Qt::ScrollBarAlwaysOff
                                                    : Qt::ScrollBarAlwaysOn);
            if (chat) {
                area->setFrameShadow(QFrame::Raised);
            } else {
                QPalette face = area->palette();
                // The move list has the colour of a button face behind its text instead of the
                // usual text background.
                face.setColor(QPalette::Base, face.color(QPalette::Button));
                area->setPalette(face);
            }
        }
        const QSize size = chat ? QSize(447, 100) : QSize(111, 109);
        reference->setGeometry(QRect(QPoint(5, 5), size));
        // Beside the reference without overlap, so one grab of the window shows both. For the chat
        // the list runs from x 467 to 914 in a window 920 wide, for the moves from 131 to 242 in
        // one 260 wide.
        list->setGeometry(QRect(QPoint(size.width() + 20, 5), size));
    }

    // Gives the same line to both views. Lines added to one of them directly would make the later
    // comparisons meaningless.
    void append(const QString& line) {
        // A document always holds a line: the first one replaces it.
        if (empty)
            reference->setPlainText(line);
        else
            reference->appendPlainText(line);
        empty = false;
        list->appendLine(line);
    }

    // A game's moves, more than either shows at once; every fourth line wraps in the chat area.
    void appendGame() {
        append(QStringLiteral("{new}"));
        for (int i = 1; i <= 30; ++i)
            append(QStringLiteral("{%1,%2} move").arg(i).arg(31 - i) +
                   (i % 4 == 0 ? QStringLiteral(" and on and on").repeated(8) : QString()));
    }

    // Sets `empty` again, so that the next append() replaces the blank line a cleared document
    // still holds instead of adding below it.
    void clear() {
        reference->clear();
        empty = true;
        list->clearLines();
    }

    // Empty when both show the same pixels on the screen, else where they first differ. What the
    // screen holds, not a fresh paint: a line drawn in the wrong place, or pixels scrolled the
    // wrong way, stay there.
    QString difference() {
        // Lets pending layout and paint events run first; without this the grab could show the
        // state before the last change.
        QApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
        // Both pieces come from the same grab, so they show the same moment.
        return FirstDifference(screen.copy(reference->geometry()), screen.copy(list->geometry()));
    }

    // Goes row by row from the top left, so the point named is the highest one that differs. Sizes
    // are compared first, because pixel() needs coordinates that lie inside both images.
    static QString FirstDifference(const QImage& expected, const QImage& shown) {
        if (expected.size() != shown.size())
            return QStringLiteral("sizes differ");
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (expected.pixel(x, y) != shown.pixel(x, y))
                    return QStringLiteral("pixel %1,%2 differs").arg(x).arg(y);
        return {};
    }

    // The text box as the list is: read-only but taking the keyboard, with a caret, and Shift
    // with the arrows selecting.
    void takeKeyboard() {
        reference->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    }

    // What one of the two shows on the screen now.
    QImage shot(QWidget* area) {
        // Used where the two views have to be looked at in turn, as when each must hold the focus;
        // difference() needs both in their final state at the same moment.
        QApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage().copy(area->geometry());
    }

    QWidget window;
    QPlainTextEdit* reference = nullptr;
    LineList* list = nullptr;
    // True while the reference holds nothing but the blank line of an empty document; append()
    // relies on it.
    bool empty = true;
};

// What a player does to one of the two, in the viewport's pixels; the same to both.
struct Gesture {
    // A triple click has no kind of its own, since Qt has no such event: it is a DoubleClick
    // followed by a Click at the same place.
    enum Kind { Press, Release, Drag, Click, DoubleClick, Key, Wheel };
    Kind kind;
    // Where, as a line of the view and the characters before the point on it.
    int row = 0;
    // Only its width counts: Perform() measures it to find how far to the right the point lies. It
    // need not match the text that stands on that row.
    QString before;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    // For the wheel: eighths of a degree, 120 a notch.
    int delta = 0;
};
using Gestures = QList<Gesture>;

// The members of Gesture are filled by position here and in the two helpers below, so their order
// in the struct matters.
Gesture At(Gesture::Kind kind, int row, const QString& before,
           Qt::KeyboardModifiers modifiers = {}) {
    return {kind, row, before, Qt::Key_unknown, modifiers};
}
Gesture KeyPress(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    return {Gesture::Key, 0, {}, key, modifiers};
}
// The row only puts the pointer well inside the view. A positive delta turns the wheel away from
// the user, a negative one towards the user.
Gesture WheelTurn(int delta, Qt::KeyboardModifiers modifiers) {
    return {Gesture::Wheel, 2, {}, Qt::Key_unknown, modifiers, delta};
}

// Plays one gesture on one view. Mouse and wheel events go to the viewport, which is the widget
// that receives them in a scroll area, and keys go to the area itself, which holds the focus.
void Perform(QAbstractScrollArea* area, const Gesture& gesture) {
    QWidget* const view = area->viewport();
    // Measured with the font the view has at this moment, so after a zoom the point still falls on
    // the same row and character of the enlarged text.
    const QFontMetrics metrics(area->font());
    // The point is halfway down the row and at the right edge of `before`. Rows are counted from
    // the top of the view and not from the first line, so a wrapped line takes up several of them.
    const QPoint at(4 + metrics.horizontalAdvance(gesture.before),
                    4 + metrics.lineSpacing() * gesture.row + metrics.lineSpacing() / 2);
    switch (gesture.kind) {
    case Gesture::Press:
        QTest::mousePress(view, Qt::LeftButton, gesture.modifiers, at);
        break;
    case Gesture::Release:
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
        break;
    case Gesture::Drag: {
        // Built by hand to carry what a move during a drag carries: no button that changed, but
        // the left one held down.
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(view, &move);
        break;
    }
    case Gesture::Click:
        QTest::mouseClick(view, Qt::LeftButton, gesture.modifiers, at);
        break;
    case Gesture::DoubleClick:
        QTest::mouseDClick(view, Qt::LeftButton, {}, at);
        break;
    case Gesture::Key:
        QTest::keyClick(area, gesture.key, gesture.modifiers);
        break;
    case Gesture::Wheel: {
        // Only the angle is given and the pixel distance is left null, as from an ordinary mouse
        // wheel.
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, gesture.delta),
                          Qt::NoButton, gesture.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        break;
    }
    }
}

// What Ctrl+C puts on the clipboard; empty when it puts nothing there.
QString Copied(QWidget* area) {
    // A known text goes in first, so a key press that copied nothing can be told from one that
    // did. A selection reading exactly "before" would be taken for nothing copied, so test lines
    // must avoid it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    return copied == QStringLiteral("before") ? QString() : copied;
}

} // namespace

class TestLineList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void looksLikeThePlainTextEdit_data();
    void looksLikeThePlainTextEdit();
    void scrollsLikeThePlainTextEdit_data();
    void scrollsLikeThePlainTextEdit();
    void readCharactersLikeTheTextBox_data();
    void readCharactersLikeTheTextBox();
    void clearedLooksNew();
    void focusedShowsTheCaretLikeTheTextBox_data();
    void focusedShowsTheCaretLikeTheTextBox();
    void answersGesturesLikeTheTextBox_data();
    void answersGesturesLikeTheTextBox();
    void selectsAndCopies();
    void keysDoNotEdit();
    void appendingRepaintsOnlyTheNewLine_data();
    void appendingRepaintsOnlyTheNewLine();
    void keepsOnlyTheLatest_data();
    void keepsOnlyTheLatest();
    void laysOutOnlyTheLinesShown_data();
    void laysOutOnlyTheLinesShown();
};

void TestLineList::initTestCase() {
    // A caret that does not blink, so that the two show it at the same moments.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void TestLineList::looksLikeThePlainTextEdit_data() {
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QStringList>("lines");
    QStringList moves{QStringLiteral("{new}")};
    // Gives pairs of numbers from 1 to 25 that differ from line to line: the first is {2,8}, the
    // 25th is {1,1}. Widths vary with them, so lines swapped or drawn over each other show up.
    for (int i = 1; i <= 40; ++i)
        moves.append(QStringLiteral("{%1,%2}").arg(i % 25 + 1).arg(i * 7 % 25 + 1));
    QTest::newRow("moves: empty") << false << QStringList();
    QTest::newRow("moves: new game") << false << moves.mid(0, 1);
    QTest::newRow("moves: a few") << false << moves.mid(0, 5);
    // Around the point where the view fills and starts to follow the last line.
    for (int count = 6; count <= 10; ++count)
        QTest::addRow("moves: %d lines", count) << false << moves.mid(0, count);
    QTest::newRow("moves: a whole game's worth") << false << moves;
    // The long line stands between two short ones and, since moves do not wrap, gives the
    // horizontal bar something to scroll.
    QTest::newRow("moves: wider than the view")
        << false
        << QStringList{QStringLiteral("{new}"), QStringLiteral("{3,4} and a long tail of text"),
                       QStringLiteral("{5,6}")};
    // The emoji is one character to the eye but two UTF-16 units, and the empty line must still
    // take up a row.
    const QStringList scripts{QStringLiteral("{new}"), QStringLiteral("{Привет, мир}"),
                              QStringLiteral("{ёж 😀}"), QString(), QStringLiteral("{1,1}")};
    QTest::newRow("moves: letters of other scripts") << false << scripts;

    QStringList talk;
    for (int i = 0; i < 12; ++i)
        talk.append(QStringLiteral("Петя: сообщение номер %1").arg(i));
    QTest::newRow("chat: short lines") << true << talk;
    const QString sentence = QStringLiteral("Алиса: Привет! Как дела? Hello, Bob, a longer line "
                                            "that has to go on in the next row of the chat area. ");
    QTest::newRow("chat: lines that wrap")
        << true << QStringList{sentence, QStringLiteral("Bob: ok"), sentence + sentence, sentence};
    // There is no place to break between words, so the line has to be broken inside the word
    // itself.
    QTest::newRow("chat: a word longer than the view")
        << true << QStringList{QStringLiteral("x").repeated(300), QStringLiteral("Bob: what?")};
    QTest::newRow("chat: empty and other scripts") << true << scripts;
    QTest::newRow("chat: many wrapped rows")
        << true << QStringList(8, sentence + QStringLiteral("ёлки-палки ").repeated(6));
}

void TestLineList::looksLikeThePlainTextEdit() {
    QFETCH(bool, chat);
    QFETCH(QStringList, lines);
    Pair pair(chat);
    pair.window.show();
    // Until the window has been exposed there is nothing of it on the screen to grab.
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    // Appended one at a time on screen, as a game fills the move list.
    for (const QString& line : lines) {
        pair.append(line);
        // Compared after each line and not once at the end, so the failure names the line that
        // went wrong before later scrolling can hide it.
        const QString differs = pair.difference();
        QVERIFY2(differs.isEmpty(), qPrintable(line.left(40) + QStringLiteral(": ") + differs));
    }
    QCOMPARE(pair.list->lines(), lines);
}

void TestLineList::scrollsLikeThePlainTextEdit_data() {
    QTest::addColumn<bool>("chat");
    QTest::newRow("moves") << false;
    QTest::newRow("chat") << true;
}

void TestLineList::scrollsLikeThePlainTextEdit() {
    QFETCH(bool, chat);
    Pair pair(chat);
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    pair.appendGame();
    const auto bars = [](QAbstractScrollArea* area) {
        return QList<int>{area->verticalScrollBar()->maximum(), area->verticalScrollBar()->value(),
                          area->verticalScrollBar()->pageStep(),
                          area->horizontalScrollBar()->maximum()};
    };
    QCOMPARE(bars(pair.list), bars(pair.reference));
    QCOMPARE(pair.list->rowCount(), pair.reference->document()->lineCount());
    // Scrolled by the bars, as a player drags them, in steps and in leaps.
    for (const int value : {29, 28, 20, 1, 0, 3, 25, 4, 5}) {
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

void TestLineList::readCharactersLikeTheTextBox_data() {
    QTest::addColumn<bool>("chat");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("across");
    QTest::newRow("moves, from the top") << false << 0 << 0;
    QTest::newRow("moves, scrolled down") << false << 12 << 0;
    QTest::newRow("moves, scrolled down and across") << false << 7 << 10;
    QTest::newRow("chat, scrolled down") << true << 9 << 0;
}

// Where a screen reader or a magnifier is told each character stands, and which character it
// finds under a point, match the text box showing the same pixels, however far it is scrolled.
void TestLineList::readCharactersLikeTheTextBox() {
    QFETCH(bool, chat);
    QFETCH(int, down);
    QFETCH(int, across);
    Pair pair(chat);
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    pair.appendGame();
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(pair.reference),
                                      static_cast<QAbstractScrollArea*>(pair.list)}) {
        area->verticalScrollBar()->setValue(down);
        area->horizontalScrollBar()->setValue(across);
    }
    QVERIFY2(pair.difference().isEmpty(), qPrintable(pair.difference()));

    QAccessibleTextInterface* const read =
        QAccessible::queryAccessibleInterface(pair.list)->textInterface();
    QVERIFY(read);
    QCOMPARE(read->characterCount(), pair.reference->toPlainText().size());
    // Judged by the text box's own caret and hits, in each one's viewport, where it shows.
    QWidget* const viewport = pair.list->viewport();
    int shown = 0;
    for (int offset = 0; offset < read->characterCount(); offset += 7) {
        const QRect rect = read->characterRect(offset);
        const QRect where(viewport->mapFromGlobal(rect.topLeft()), rect.size());
        QTextCursor cursor(pair.reference->document());
        cursor.setPosition(offset);
        const QRect caret = pair.reference->cursorRect(cursor);
        if (!viewport->rect().contains(caret.center()))
            continue;
        ++shown;
        // Where the text box puts its caret before the character: the same row, and the same
        // place but for a pixel, as the two round a glyph's place apart.
        const QString seen = QStringLiteral("character %1 at %2,%3, the caret at %4,%5")
                                 .arg(offset)
                                 .arg(where.left())
                                 .arg(where.top())
                                 .arg(caret.left())
                                 .arg(caret.top());
        QVERIFY2(std::abs(where.left() - caret.left()) <= 1, qPrintable(seen));
        QVERIFY2(where.top() == caret.top(), qPrintable(seen));
        // And the character found under its middle, where that shows too.
        if (!viewport->rect().contains(where.center()))
            continue;
        QCOMPARE(pair.reference->cursorForPosition(where.center()).position(), offset);
        QCOMPARE(read->offsetAtPoint(rect.center()), offset);
    }
    QVERIFY(shown > 3);
}

void TestLineList::clearedLooksNew() {
    Pair pair(false);
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    // The lines are both many and wide, so clearing has to take back the vertical and the
    // horizontal range. The bars are part of the picture that is compared.
    for (int i = 0; i < 20; ++i)
        pair.append(QStringLiteral("{%1,1} long enough to scroll sideways").arg(i));
    pair.clear();
    // The list counts no lines when empty, unlike a document, which still holds a blank one.
    QCOMPARE(pair.list->lineCount(), 0);
    QCOMPARE(pair.list->lines(), QStringList());
    QVERIFY2(pair.difference().isEmpty(), qPrintable(pair.difference()));
    pair.append(QStringLiteral("{new}"));
    QVERIFY2(pair.difference().isEmpty(), qPrintable(pair.difference()));
}

void TestLineList::focusedShowsTheCaretLikeTheTextBox_data() {
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("cleared");
    // Each case runs for both looks. In the last one the lines are removed while the view holds
    // the focus, so the caret has to return to where it stands in an empty view.
    for (const bool chat : {false, true}) {
        const char* const kind = chat ? "chat" : "moves";
        QTest::addRow("%s: empty", kind) << chat << QStringList() << false;
        QTest::addRow("%s: one line", kind) << chat << QStringList{"{new}"} << false;
        QTest::addRow("%s: emptied", kind) << chat << QStringList{"{new}", "{3,4}"} << true;
    }
}

// With the focus, and nothing done yet, the caret stands before the first line, as in the
// text box; it goes when the focus goes.
void TestLineList::focusedShowsTheCaretLikeTheTextBox() {
    QFETCH(bool, chat);
    QFETCH(QStringList, lines);
    QFETCH(bool, cleared);
    Pair pair(chat);
    pair.takeKeyboard();
    // Somewhere for the focus to go. It sits below both views, which end at y 105 or 114, so it is
    // not in their pictures, and it is made before the window is shown so that it appears with it.
    QWidget elsewhere(&pair.window);
    elsewhere.setFocusPolicy(Qt::StrongFocus);
    elsewhere.setGeometry(0, 130, 5, 5);
    pair.window.show();
    // Exposed is not enough here: a widget gets the focus only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&pair.window));
    for (const QString& line : lines)
        pair.append(line);
    QImage shots[2];
    QAbstractScrollArea* const areas[2] = {pair.reference, pair.list};
    // Only one widget can hold the focus, so the two are photographed in turn and compared
    // afterwards.
    for (int i = 0; i < 2; ++i) {
        areas[i]->setFocus();
        QTRY_VERIFY(areas[i]->hasFocus());
        // Cleared one at a time and not through Pair::clear(), because each has to be emptied
        // while it has the focus itself. No line is appended afterwards, so Pair's `empty` is not
        // needed here.
        if (cleared)
            i == 0 ? pair.reference->clear() : pair.list->clearLines();
        shots[i] = pair.shot(areas[i]);
    }
    const QString focused = Pair::FirstDifference(shots[0], shots[1]);
    QVERIFY2(focused.isEmpty(), qPrintable(focused));
    elsewhere.setFocus();
    QTRY_VERIFY(elsewhere.hasFocus());
    // Neither has the focus now, so both can be compared in one grab.
    const QString unfocused = pair.difference();
    QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));
}

void TestLineList::answersGesturesLikeTheTextBox_data() {
    QTest::addColumn<bool>("chat");
    QTest::addColumn<Gestures>("gestures");
    // The text box does not zoom a font sized in pixels; it is given the size the list should
    // have zoomed to, by so many pixels.
    QTest::addColumn<int>("zoomed");
    using G = Gesture;
    // Adds a gesture for the move list and for the chat. The chat has lines that wrap, so the same
    // rows and keys meet another layout there.
    const auto both = [](const char* name, const Gestures& gestures, int zoomed = 0) {
        for (const bool chat : {false, true})
            QTest::addRow("%s: %s", chat ? "chat" : "moves", name) << chat << gestures << zoomed;
    };
    // The strings are measured, not looked up: the third line in the test is "{6,12} move", and
    // "{1" merely puts the pointer about two characters into it.
    both("double click a word", {At(G::DoubleClick, 2, QStringLiteral("{1"))});
    // The second press comes at the same place straight after the double click, which is how a
    // text box knows a triple click.
    both("triple click a line",
         {At(G::DoubleClick, 1, QStringLiteral("{3")), At(G::Click, 1, QStringLiteral("{3"))});
    both("triple click the first line",
         {At(G::DoubleClick, 0, QStringLiteral("{n")), At(G::Click, 0, QStringLiteral("{n"))});
    both("a click, then Shift+click further down",
         {At(G::Click, 1, QStringLiteral("{3")),
          At(G::Click, 4, QStringLiteral("{1"), Qt::ShiftModifier)});
    both("a click, then Shift+click further up",
         {At(G::Click, 4, QStringLiteral("{1")),
          At(G::Click, 1, QStringLiteral("{3,"), Qt::ShiftModifier)});
    // The end that was pressed first stays fixed: the Shift+click moves only the other end, from
    // the row of the release to the next one.
    both("a drag, then Shift+click extends it",
         {At(G::Press, 1, QStringLiteral("{")), At(G::Drag, 2, QStringLiteral("{1")),
          At(G::Release, 2, QStringLiteral("{1")),
          At(G::Click, 3, QStringLiteral("{"), Qt::ShiftModifier)});
    both("Shift+press and drag from the caret",
         {At(G::Click, 2, QString()), At(G::Press, 3, QStringLiteral("{1"), Qt::ShiftModifier),
          At(G::Drag, 4, QStringLiteral("{")), At(G::Release, 4, QStringLiteral("{"))});
    both("Shift+Right twice",
         {At(G::Click, 1, QStringLiteral("{")), KeyPress(Qt::Key_Right, Qt::ShiftModifier),
          KeyPress(Qt::Key_Right, Qt::ShiftModifier)});
    both("Shift+Down twice, then Shift+Left",
         {At(G::Click, 1, QStringLiteral("{3")), KeyPress(Qt::Key_Down, Qt::ShiftModifier),
          KeyPress(Qt::Key_Down, Qt::ShiftModifier), KeyPress(Qt::Key_Left, Qt::ShiftModifier)});
    both("Shift+Up from a click",
         {At(G::Click, 3, QStringLiteral("{")), KeyPress(Qt::Key_Up, Qt::ShiftModifier)});
    // The Down between the two carries the selection into another row, so Home goes to the start
    // of that row and not of the one clicked.
    both("Shift+End, then Shift+Home",
         {At(G::Click, 2, QStringLiteral("{1")), KeyPress(Qt::Key_End, Qt::ShiftModifier),
          KeyPress(Qt::Key_Down, Qt::ShiftModifier), KeyPress(Qt::Key_Home, Qt::ShiftModifier)});
    // Four steps down from row 5 aim at row 9, and ten rows of this font do not fit in the view,
    // so it has to scroll to keep the caret in sight.
    both("Shift+Down past the bottom of the view",
         {At(G::Click, 5, QStringLiteral("{")), KeyPress(Qt::Key_Down, Qt::ShiftModifier),
          KeyPress(Qt::Key_Down, Qt::ShiftModifier), KeyPress(Qt::Key_Down, Qt::ShiftModifier),
          KeyPress(Qt::Key_Down, Qt::ShiftModifier)});
    both("Ctrl+Shift+End selects to the end",
         {At(G::Click, 1, QStringLiteral("{3,")),
          KeyPress(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier)});
    both("Ctrl+Shift+Right by words",
         {At(G::Click, 1, QString()),
          KeyPress(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier),
          KeyPress(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier)});
    // Left drops the selection and puts the caret at its start, Shift+Right then selects one
    // character, and Right drops that one and leaves the caret at its end.
    both("Left and Right give way to the selection's ends",
         {At(G::DoubleClick, 2, QStringLiteral("{1")), KeyPress(Qt::Key_Left),
          KeyPress(Qt::Key_Right, Qt::ShiftModifier), KeyPress(Qt::Key_Right)});
    both("arrows move the caret alone",
         {At(G::Click, 1, QStringLiteral("{")), KeyPress(Qt::Key_Down), KeyPress(Qt::Key_Right)});
    // Turned towards the user by one notch and without Ctrl, so the text moves and the font keeps
    // its size.
    both("the wheel alone scrolls", {WheelTurn(-120, {})});
    both("Ctrl+wheel up a notch", {WheelTurn(120, Qt::ControlModifier)}, 1);
    both("Ctrl+wheel down two notches", {WheelTurn(-240, Qt::ControlModifier)}, -2);
    // A step takes 120. The first two halves make 60 + 60 = 120 and zoom by one, and the third
    // leaves 60 over, which must not count yet.
    both("Ctrl+wheel by half notches",
         {WheelTurn(60, Qt::ControlModifier), WheelTurn(60, Qt::ControlModifier),
          WheelTurn(60, Qt::ControlModifier)},
         1);
    both("Ctrl+plus twice",
         {KeyPress(Qt::Key_Plus, Qt::ControlModifier), KeyPress(Qt::Key_Plus, Qt::ControlModifier)},
         2);
    both("Ctrl+minus", {KeyPress(Qt::Key_Minus, Qt::ControlModifier)}, -1);
    // Checks that a point is turned into a line by the new row height once the font has grown.
    both("zoomed, then a triple click",
         {KeyPress(Qt::Key_Plus, Qt::ControlModifier), At(G::DoubleClick, 1, QStringLiteral("{3")),
          At(G::Click, 1, QStringLiteral("{3"))},
         1);
}

// The same hands on both give the same look, the same selection on the clipboard and the same
// scrolling, caret included.
void TestLineList::answersGesturesLikeTheTextBox() {
    QFETCH(bool, chat);
    QFETCH(Gestures, gestures);
    QFETCH(int, zoomed);
    Pair pair(chat);
    pair.takeKeyboard();
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&pair.window));
    // The tail is added to every third line and only in the chat, whose view is too narrow to hold
    // such a line in one row.
    const QString tail = chat
                             ? QStringLiteral(" and a tail long enough to go on in the next row of "
                                              "the chat area, and on")
                             : QString();
    pair.append(QStringLiteral("{new}"));
    for (int i = 1; i <= 12; ++i)
        pair.append(QStringLiteral("{%1,%2} move").arg(i * 3).arg(i + 10) +
                    (i % 3 == 0 ? tail : QString()));
    QImage shots[2];
    QString copied[2];
    QList<int> bars[2];
    QAbstractScrollArea* const areas[2] = {pair.reference, pair.list};
    for (int i = 0; i < 2; ++i) {
        QAbstractScrollArea* const area = areas[i];
        // Appending has left the views at their last lines. From the top, the rows named in the
        // gestures count from the first line.
        area->verticalScrollBar()->setValue(0);
        area->setFocus();
        QTRY_VERIFY(area->hasFocus());
        for (const Gesture& gesture : gestures)
            Perform(area, gesture);
        // Done after the gestures, so the reference has its selection by then and is merely laid
        // out again, for example at 12 pixels instead of 11. The list has to have reached that
        // size by itself, which the first comparison below checks.
        if (area == pair.reference && zoomed != 0) {
            QFont font = area->font();
            font.setPixelSize(font.pixelSize() + zoomed);
            area->setFont(font);
        }
        // Taken while this view still has the focus, since the caret disappears when the other one
        // gets it, and before Copied() sends a further key.
        shots[i] = pair.shot(area);
        copied[i] = Copied(area);
        for (const QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
            bars[i] += {bar->maximum(), bar->value(), bar->pageStep()};
    }
    // Font, clipboard and bars come before the pixels, because each of them says more about what
    // went wrong than the place of a pixel does.
    QCOMPARE(pair.list->font().pixelSize(), pair.reference->font().pixelSize());
    QCOMPARE(copied[1], copied[0]);
    QCOMPARE(bars[1], bars[0]);
    const QString differs = Pair::FirstDifference(shots[0], shots[1]);
    if (!differs.isEmpty()) {
        // Saved in the working directory under the name of the row, so that the two looks can be
        // laid side by side.
        shots[0].save(QStringLiteral("expected-%1.png").arg(QTest::currentDataTag()));
        shots[1].save(QStringLiteral("shown-%1.png").arg(QTest::currentDataTag()));
    }
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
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
    // The middle of the second row. One row height further down is the middle of the third, where
    // the drag ends.
    const int secondLine = 4 + metrics.height() + metrics.height() / 2;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(4, secondLine));
    QTest::mouseMove(view, QPoint(4 + metrics.horizontalAdvance(QStringLiteral("{12")),
                                  secondLine + metrics.height()));
    QTest::mouseRelease(view, Qt::LeftButton, {},
                        QPoint(4 + metrics.horizontalAdvance(QStringLiteral("{12")),
                               secondLine + metrics.height()));
    // The drag starts before the first character of the second line, so that line is taken whole,
    // and ends after "{12" in the third. Lines are joined by a plain newline, in the selection and
    // on the clipboard alike.
    QCOMPARE(list.selectedText(), QStringLiteral("{3,4}\n{12"));
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("{3,4}\n{12"));

    // A double click takes the word under the pointer; a comma ends it, as in a text box.
    QTest::mouseDClick(
        view, Qt::LeftButton, {},
        QPoint(4 + metrics.horizontalAdvance(QStringLiteral("{1")), secondLine + metrics.height()));
    QCOMPARE(list.selectedText(), QStringLiteral("12"));

    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list.selectedText(), QStringLiteral("{new}\n{3,4}\n{12,13}"));
    // Clearing takes the selection with it.
    list.clearLines();
    QCOMPARE(list.selectedText(), QString());
}

// Sends what would change the text in an editor: letters, both deleting keys, Return, Space and
// paste. The one line must come out as it went in.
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

void TestLineList::appendingRepaintsOnlyTheNewLine_data() {
    QTest::addColumn<bool>("chat");
    QTest::addColumn<int>("before");
    for (const bool chat : {false, true}) {
        // The handle shrinks and moves with every line.
        QTest::addRow("%s: a few lines", chat ? "chat" : "moves") << chat << 8;
        // The handle is as small as it gets and stays at the end.
        QTest::addRow("%s: many lines", chat ? "chat" : "moves") << chat << 2000;
    }
}

// Following the last line, an appended line repaints that line and what the view's scrolling
// uncovers, and nothing of the frame or the window behind, nor a scroll bar whose handle stays
// put.
void TestLineList::appendingRepaintsOnlyTheNewLine() {
    QFETCH(bool, chat);
    QFETCH(int, before);
    Pair pair(chat);
    pair.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    // Goes to the list alone: the reference plays no part in this test and stays empty.
    for (int i = 0; i < before; ++i)
        pair.list->appendLine(QStringLiteral("{%1,%2}").arg(i % 25 + 1).arg(i / 25 % 25 + 1));
    // The paints caused by filling the list must be over before the counter starts to listen.
    QApplication::processEvents();

    // Adds up the region of each paint event by widget. It returns false, so the widgets still
    // paint as usual, and Qt takes a destroyed filter off the widgets by itself.
    struct PaintCounter : QObject {
        QHash<QObject*, QRegion> painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted[watched] += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } counter;
    QWidget* const view = pair.list->viewport();
    QScrollBar* const bar = pair.list->verticalScrollBar();
    const QList<QWidget*> watched{&pair.window, pair.list, view, bar,
                                  pair.list->horizontalScrollBar()};
    int barPaints = 0;
    for (QWidget* widget : watched)
        widget->installEventFilter(&counter);
    const int row = QFontMetrics(pair.list->font()).lineSpacing();
    for (int i = 0; i < 20; ++i) {
        // Emptied for each line, so that the limits below hold for a single append and not for the
        // twenty together.
        counter.painted.clear();
        pair.list->appendLine(QStringLiteral("{%1,1}").arg(i + 1));
        QApplication::processEvents();
        // The vertical bar has to keep still only with 2000 lines, where its handle no longer
        // changes. With 8 lines its paints are counted instead.
        for (QWidget* widget : watched)
            if (widget != view && (widget != bar || before > 1000))
                QVERIFY2(
                    counter.painted.value(widget).isEmpty(),
                    qPrintable(QStringLiteral("%1 was repainted")
                                   .arg(QString::fromLatin1(widget->metaObject()->className()))));
        barPaints += counter.painted.value(bar).isEmpty() ? 0 : 1;
        const QRect lines = counter.painted.value(view).boundingRect();
        QVERIFY2(!lines.isEmpty(), "the new line was not painted");
        // Leaves room for the new line and the strip the scrolling uncovers. Repainting the whole
        // view would go well beyond three rows.
        QVERIFY2(lines.height() <= 3 * row,
                 qPrintable(QStringLiteral("%1 pixels high repainted").arg(lines.height())));
        // The view follows its last line, so the painted part must reach the bottom edge. A small
        // strip painted anywhere else would pass the height check but fail here.
        QCOMPARE(lines.bottom(), view->rect().bottom());
    }
    // The bar that changes is repainted, and then only where the handle was and is.
    if (before < 1000)
        QVERIFY(barPaints > 0);
}

void TestLineList::keepsOnlyTheLatest_data() {
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    // Half as many lines again as the limit, so old ones must be dropped for their number.
    QTest::newRow("many short moves") << false << LineList::MaxLines * 3 / 2 << 7;
    QTest::newRow("many short chat lines") << true << LineList::MaxLines * 3 / 2 << 20;
    // Few lines but long ones: 20 times 65536 is 1310720 characters, so here the limit on
    // characters has to do the dropping.
    QTest::newRow("long chat lines") << true << 20 << 64 * 1024;
}

// A flood keeps only the latest lines, and what is kept measures and scrolls as a list that never
// held the others.
void TestLineList::keepsOnlyTheLatest() {
    QFETCH(bool, wraps);
    QFETCH(int, count);
    QFETCH(int, length);

    const auto lineNumber = [length](int i) {
        // The number comes first and makes each line different, and the filling brings it to
        // `length`: 12 with a length of 7 gives "12 xxxx". A longer number would not be cut.
        return QStringLiteral("%1 ").arg(i).leftJustified(length, QLatin1Char('x'));
    };
    // Both lists go through this, so they have the same width and wrapping. Without that their row
    // counts could not be compared.
    const auto shown = [wraps](LineList& list) {
        list.setWrapsLines(wraps);
        list.resize(447, 100);
        list.show();
        return QTest::qWaitForWindowExposed(&list);
    };
    LineList list;
    QVERIFY(shown(list));
    for (int i = 0; i < count; ++i)
        list.appendLine(lineNumber(i));

    const QStringList kept = list.lines();
    QVERIFY(kept.size() < count);
    // The tenth above the limit lets the list drop old lines in batches instead of one at each
    // append. The same margin holds for the characters below.
    QVERIFY(kept.size() <= LineList::MaxLines + LineList::MaxLines / 10);
    qsizetype characters = 0;
    for (const QString& line : kept)
        characters += line.size();
    QVERIFY(characters <= LineList::MaxCharacters + LineList::MaxCharacters / 10);
    // And no fewer than the limits allow: the lines, or the characters less part of a line.
    QVERIFY2(
        kept.size() >= LineList::MaxLines || characters > LineList::MaxCharacters - length,
        qPrintable(QStringLiteral("%1 lines, %2 characters").arg(kept.size()).arg(characters)));
    // The newest, in order, with none missing between them.
    QCOMPARE(kept.last(), lineNumber(count - 1));
    // With 20 lines appended and 15 kept, the first one kept must be number 5, counted from 0.
    // Together with the last line this ties the count of kept lines to the stretch they cover.
    QCOMPARE(kept.first(), lineNumber(count - int(kept.size())));

    // Filled with the kept lines alone. If the rows of dropped lines were still counted somewhere,
    // the two lists would differ in rows or in their bars.
    LineList fresh;
    QVERIFY(shown(fresh));
    for (const QString& line : kept)
        fresh.appendLine(line);
    QCOMPARE(list.rowCount(), fresh.rowCount());
    QCOMPARE(list.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum());
    QCOMPARE(list.verticalScrollBar()->value(), fresh.verticalScrollBar()->value());
    // And it goes on as that list does.
    for (LineList* each : {&list, &fresh})
        each->appendLine(QStringLiteral("one more"));
    QCOMPARE(list.rowCount(), fresh.rowCount());
    QCOMPARE(list.verticalScrollBar()->value(), fresh.verticalScrollBar()->value());
    list.selectAll();
    // Also requires that the extra line pushed out none of the kept ones, and that selecting
    // covers exactly the lines still held.
    QCOMPARE(list.selectedText(), (kept + QStringList{QStringLiteral("one more")}).join(u'\n'));
}

void TestLineList::laysOutOnlyTheLinesShown_data() {
    QTest::addColumn<bool>("wraps");
    QTest::newRow("moves") << false;
    QTest::newRow("chat") << true;
}

// A full list zoomed or scrolled lays out the lines that come into the view, not the thousands
// around them, and shows them as a list that only ever held those.
void TestLineList::laysOutOnlyTheLinesShown() {
    QFETCH(bool, wraps);
    const auto shown = [wraps](LineList& list) {
        list.setWrapsLines(wraps);
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.resize(447, 100);
        list.show();
        return QTest::qWaitForWindowExposed(&list);
    };
    const auto line = [](int i) {
        return QStringLiteral("Guest: message %1 of the flood, ").arg(i).repeated(i % 5 + 1);
    };
    LineList list;
    QVERIFY(shown(list));
    for (int i = 0; i < LineList::MaxLines; ++i)
        list.appendLine(line(i));
    QApplication::processEvents();
    // Rows a view holds at most, at the font zoomed to.
    const auto viewRows = [&list] {
        return list.viewport()->height() / QFontMetrics(list.font()).lineSpacing() + 2;
    };
    for (const int steps : {2, -1}) {
        const int before = list.layoutsMade();
        list.zoom(steps);
        QApplication::processEvents();
        QVERIFY2(list.layoutsMade() - before <= 2 * viewRows(),
                 qPrintable(QStringLiteral("%1 lines laid out").arg(list.layoutsMade() - before)));
    }
    const int before = list.layoutsMade();
    list.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    QVERIFY2(list.layoutsMade() - before <= viewRows(),
             qPrintable(QStringLiteral("%1 lines laid out").arg(list.layoutsMade() - before)));

    LineList fresh;
    fresh.setFont(list.font());
    QVERIFY(shown(fresh));
    for (const QString& kept : list.lines().mid(0, 3 * viewRows()))
        fresh.appendLine(kept);
    fresh.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QString differs = Pair::FirstDifference(fresh.viewport()->grab().toImage(),
                                                  list.viewport()->grab().toImage());
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    // Down a few rows, over lines not laid out before.
    for (LineList* each : {&list, &fresh})
        each->verticalScrollBar()->setValue(viewRows() + 1);
    QApplication::processEvents();
    const QString further = Pair::FirstDifference(fresh.viewport()->grab().toImage(),
                                                  list.viewport()->grab().toImage());
    QVERIFY2(further.isEmpty(), qPrintable(further));
}

QTEST_MAIN(TestLineList)
#include "tst_linelist.moc"
