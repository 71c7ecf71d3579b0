// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QTextLayout;

// A read-only list of plain-text lines: lines are only appended at the end, or all removed. It
// looks, scrolls and selects as a read-only plain-text edit does, wrapping long lines at the
// view's width or not at all, but draws its lines itself: appending one repaints that line and
// what the vertical bar's handle moves, where a text document lays out and repaints the whole
// view, twice. Its scroll bars are either always shown or never. As a read-only text box that
// takes the keyboard, it has a caret while it has the focus, selects a word on a double click
// and a line on a triple click, extends the selection with Shift, zooms with Ctrl, and gives its
// text to screen readers.
class LineList : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(bool wrapsLines READ wrapsLines WRITE setWrapsLines)

public:
    // Only the latest lines are kept, within these: a flooding peer would otherwise fill memory.
    // Far more than a game or a conversation fills.
    static constexpr int MaxLines = 20000;
    static constexpr qsizetype MaxCharacters = 1000000;

    explicit LineList(QWidget* parent = nullptr);
    ~LineList() override;

    void appendLine(const QString& line);
    void clearLines();
    const QStringList& lines() const { return lines_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }

    // Lines longer than the view go on in the next row, broken between words where they can.
    bool wrapsLines() const { return wraps_; }
    void setWrapsLines(bool wraps);
    // The rows the lines take on screen, what the vertical bar counts: as a text document
    // counts, a line not laid out since a zoom or a new width counts the rows it took before.
    int rowCount() const;

    QString selectedText() const;
    void selectAll();
    // The selection to the clipboard.
    void copy() const;

    // Larger or smaller text by `steps`: a pixel each for a font sized in pixels, else a point.
    void zoom(qreal steps);

    // How many times a line's text has been laid out: what shows that only lines near the view
    // are.
    int layoutsMade() const { return layoutsMade_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class LineListAccessible;

    // A place in the text: a line and a character position in it.
    struct Position {
        int line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };
    // The first row in the view: a line, and a row within it.
    struct Row {
        int line = 0;
        int row = 0;
    };

    // The line laid out as the view shows it; kept for the texts used last.
    const QTextLayout& layoutOf(int index) const;
    void layOut(QTextLayout& layout, const QString& text) const;
    // Takes every line for one row until it is laid out.
    void measureAll();
    // Keeps the layouts kept when they still hold: only the lines have changed.
    void measureAll(bool layoutsChanged);
    // The line's measures from its layout, once; whether that moved anything.
    bool measure(int index);
    // A line not yet laid out, taken for so many rows of the font.
    void guess(int index, int rows);
    int rowsOf(int index) const;
    // Lays out the lines the view shows; whether that moved anything.
    bool measureShown();
    // Lets go of the oldest lines once the list holds well past its limits.
    void keepWithinLimits();
    void dropOldest(int count);
    void adjustScrollBars();
    Row topRow() const;
    // How far up the text is scrolled, in pixels, when that row is the first in the view.
    qreal offsetOf(Row top) const;
    // The viewport rectangle of a line, as wide as the viewport.
    QRect lineRect(int index) const;
    Position positionAt(QPoint point) const;
    void select(Position anchor, Position cursor);
    void copyTo(int mode) const;
    // Where the caret goes for a key that moves it, or nullopt when the key moves none.
    std::optional<Position> movedBy(const QKeyEvent& key);
    // The row of its line that a place lies in.
    int rowOf(Position place) const;
    // The place `rows` rows below (above when negative), where the caret's x falls there.
    Position vertically(Position from, int rows);
    // Scrolls as little as shows that place, as a text box follows its caret.
    void scrollTo(Position place);
    QRect caretRect() const;
    void restartBlinking();
    // Offsets into the text as a screen reader sees it: the lines joined by line feeds.
    int offsetOf(Position place) const;
    Position positionOf(int offset) const;
    int characterCount() const;

    QStringList lines_;
    qsizetype characters_ = 0;
    bool wraps_ = false;
    // Per line: its top in the text, margin included, its height, and the rows before it.
    std::vector<qreal> tops_;
    std::vector<qreal> heights_;
    std::vector<int> firstRows_;
    // Per line: whether those come from its layout, or are a guess of one row.
    std::vector<bool> measured_;
    int rows_ = 0;
    mutable int layoutsMade_ = 0;
    qreal widest_ = 0;
    qreal emptyLineHeight_ = 0;
    // How far up the text is drawn now: where the rows are scrolled to, less what their pixels
    // could not move by.
    qreal scrolled_ = 0;
    // The texts laid out last, as each line of that text shows, and when each was last used.
    struct KeptLayout {
        std::unique_ptr<QTextLayout> layout;
        quint64 used = 0;
    };
    mutable std::unordered_map<QString, KeptLayout> layouts_;
    mutable quint64 uses_ = 0;
    // Per line: where it starts in the text a screen reader sees.
    std::vector<int> starts_;
    Position anchor_;
    Position cursor_;
    bool selecting_ = false;
    // Where an up or down move keeps the caret, across rows of other widths; negative when the
    // caret's own place is to be taken.
    qreal caretX_ = -1;
    bool caretOn_ = false;
    QBasicTimer blink_;
    // A press soon after a double click and near it selects the line.
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickAt_;
    // What a wheel turned by less than a notch has left over for the next turn.
    qreal zoomLeft_ = 0;
};
