#pragma once

#include <QAbstractScrollArea>
#include <QStringList>

#include <vector>

class QTextLayout;

// A read-only list of one-line texts, with both scroll bars always shown: lines are only
// appended at the end, or all removed. It looks, scrolls and selects as a read-only plain-text
// edit without wrapping does, but draws its lines itself, so that appending one repaints that
// line and what the vertical bar's handle moves rather than laying out and repainting the whole
// view, twice.
class LineList : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LineList(QWidget* parent = nullptr);

    void appendLine(const QString& line);
    void clearLines();
    const QStringList& lines() const { return lines_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }

    QString selectedText() const;
    void selectAll();
    // The selection to the clipboard.
    void copy() const;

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

private:
    // A place in the text: a line and a character position in it.
    struct Position {
        int line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };

    void layOut(QTextLayout& layout, int index) const;
    void measureAll();
    void measure(int index);
    void adjustScrollBars();
    // Where the top of line `index` is in the viewport, for the top line `top`.
    qreal viewportY(int index, int top) const;
    // The viewport rectangle of a line, as wide as the viewport.
    QRect lineRect(int index) const;
    Position positionAt(QPoint point) const;
    void select(Position anchor, Position cursor);
    void updateLines(int first, int last);
    void copyTo(int mode) const;

    QStringList lines_;
    // Per line: its top in the text, margin included, its height and its width with margins.
    std::vector<qreal> tops_;
    std::vector<qreal> heights_;
    qreal widest_ = 0;
    qreal emptyLineHeight_ = 0;
    Position anchor_;
    Position cursor_;
    bool selecting_ = false;
};
