/*
 * Shows a growing list of text lines in a scroll area, with optional wrapping, mouse selection and
 * copying. The vertical bar counts rows, while painting works in pixels; topRow() and offsetOf()
 * lead from one to the other, and scrolled_ holds the offset that the pixels on screen have.
 * measure() fills tops_, heights_ and firstRows_, which run parallel to lines_, and measureAll()
 * redoes them when width or font changes. appendLine() measures the new line, drops the oldest
 * ones over the limits and then adjusts the bars. Layouts are made on demand and kept in a small
 * cache.
 */
#include "platform/linelist.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// What a text document keeps around its text.
constexpr qreal Margin = 4;
// Lines kept laid out: more than the view shows.
constexpr std::size_t KeptLayouts = 64;

// Repaints only what a change of range or value moves: the handle where it was and where it is
// now. The whole bar costs more to paint than the line that made it change.
class ScrollBar : public QScrollBar {
public:
    ScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {
        // Qt then does not fill the background before a paint, so the style's drawing has to cover
        // it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void sliderChange(SliderChange change) override {
        // Before the first paint there is no old handle to compare with, and a new orientation
        // moves everything, so the base class deals with both.
        if (change == SliderOrientationChange || shownHandle_.isNull()) {
            QScrollBar::sliderChange(change);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        if (handle == shownHandle_ && change != SliderRangeChange)
            return;
        // The style draws the handle's edge a little outside the rectangle it reports.
        const QMargins edge(2, 2, 2, 2);
        const QRegion changed = QRegion(shownHandle_ + edge) | (handle + edge);
        // Recorded at once, not at the paint, so that a second change before that paint adds its
        // own old and new places to the region.
        shownHandle_ = handle;
        update(changed & rect());
    }

    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        QStyleOptionSlider option;
        initStyleOption(&option);
        shownHandle_ = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                               QStyle::SC_ScrollBarSlider, this);
    }

private:
    // Where the handle was last painted; null until the first paint.
    QRect shownHandle_;
};

} // namespace

LineList::LineList(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Only what is drawn anew gets painted; scrolling moves the pixels already there.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Set before the loop below, which has to cut the connection of the bar in use.
    setVerticalScrollBar(new ScrollBar(Qt::Vertical, this));
    // With bars always shown or never, nothing needs laying out when a range changes; the area
    // would do it all the same in the next loop turn, and repaint both bars and the frame for it.
    for (const QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), this,
                            SLOT(_q_showOrHideScrollBars()));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    // Needed even with no lines: it sets emptyLineHeight_ and the first ranges.
    measureAll();
}

LineList::~LineList() = default;

void LineList::setWrapsLines(bool wraps) {
    wraps_ = wraps;
    measureAll();
}

// Breaks `text` into rows with positions relative to the line's own top; the left margin is part
// of each row's x, while the top margin is in tops_.
void LineList::layOut(QTextLayout& layout, const QString& text) const {
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(wraps_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // Without wrapping the width is practically endless, so it does not break a line.
    const qreal width = wraps_ ? viewport()->width() - 2 * Margin : qreal(INT_MAX);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(Margin, y));
        y += line.height();
        // height() leaves a negative leading out, so it is added here, rounded towards zero: -1.5
        // moves the next row up by 1.
        if (line.leading() < 0)
            y += std::ceil(line.leading());
    }
    layout.endLayout();
}

// Looks the line up in the cache or lays it out, pushing out the entry made longest ago, even if
// it was used just now. The reference is good until that entry is pushed out or the cache cleared,
// so don't hold it across further calls. `index` must be a valid line.
const QTextLayout& LineList::layoutOf(int index) const {
    for (const auto& [line, layout] : layouts_)
        if (line == index)
            return *layout;
    if (layouts_.size() == KeptLayouts)
        layouts_.pop_front();
    auto layout = std::make_unique<QTextLayout>();
    layOut(*layout, lines_[index]);
    layouts_.emplace_back(index, std::move(layout));
    return *layouts_.back().second;
}

void LineList::measure(int index) {
    const QTextLayout& layout = layoutOf(index);
    const bool first = index == 0;
    // Sized to end at `index`: measuring a line in the middle would throw away the measures after
    // it.
    tops_.resize(index + 1);
    heights_.resize(index + 1);
    firstRows_.resize(index + 1);
    tops_[index] = first ? Margin : tops_[index - 1] + heights_[index - 1];
    firstRows_[index] = first ? 0 : rows_;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    heights_[index] = last.isValid() ? last.y() + last.height() : emptyLineHeight_;
    rows_ = firstRows_[index] + std::max(layout.lineCount(), 1);
    // This only grows until measureAll() resets it, so lines dropped since still count towards the
    // horizontal range.
    for (int i = 0; i < layout.lineCount(); ++i)
        widest_ = std::max(widest_, layout.lineAt(i).naturalTextWidth() + 2 * Margin);
}

void LineList::measureAll() {
    // Cached layouts carry the old width and font, and measure() would take them as they are.
    layouts_.clear();
    tops_.clear();
    heights_.clear();
    firstRows_.clear();
    rows_ = 0;
    widest_ = 0;
    QTextLayout empty;
    layOut(empty, QString());
    emptyLineHeight_ = empty.lineAt(0).height();
    for (int i = 0; i < lineCount(); ++i)
        measure(i);
    adjustScrollBars();
    // Set outright, without moving pixels, since the whole view is repainted.
    scrolled_ = offsetOf(topRow());
    viewport()->update();
}

int LineList::rowCount() const {
    return rows_;
}

LineList::Row LineList::topRow() const {
    const int value = verticalScrollBar()->value();
    // A place past the end, which offsetOf() turns into 0.
    if (lines_.isEmpty() || value >= rows_)
        return {lineCount(), 0};
    const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end(), value);
    const int line = static_cast<int>(after - firstRows_.begin()) - 1;
    return {line, value - firstRows_[line]};
}

qreal LineList::offsetOf(Row top) const {
    // At the very top the margin shows above the first line; scrolled, a line's top starts the
    // view, or the bottom of the row above the one that does.
    if (top.line >= lineCount() || (top.line == 0 && top.row == 0))
        return 0;
    const qreal rowTop =
        top.row == 0 ? 0 : layoutOf(top.line).lineAt(top.row - 1).naturalTextRect().bottom();
    return tops_[top.line] + rowTop;
}

// The line's area in the viewport, rounded outwards so that no partly covered pixel is missed: y
// 10.4 with height 17.2 gives 10 to 28.
QRect LineList::lineRect(int index) const {
    const qreal y = tops_[index] - scrolled_;
    return QRect(0, int(std::floor(y)), viewport()->width(),
                 int(std::ceil(y + heights_[index])) - int(std::floor(y)));
}

void LineList::adjustScrollBars() {
    // As a plain-text edit counts: the rows that fit whole above the bottom margin, from the end.
    const qreal visible = viewport()->height() - Margin - 1;
    int fit = 0;
    // The last line counts the margin below it.
    qreal y = Margin;
    // Walks up from the last line; y is the height from the line's top to the end of the text,
    // margin included.
    for (int i = lineCount() - 1; i >= 0; --i) {
        y += heights_[i];
        const QTextLayout& layout = layoutOf(i);
        if (y > visible) {
            // This line sticks out above the view by y - visible; the rows starting at or below
            // that cut still fit. With 30 pixels cut off and four rows starting at 0, 18, 36 and
            // 54, two are counted.
            for (int row = 0; row < layout.lineCount(); ++row)
                if (layout.lineAt(row).naturalTextRect().top() >= y - visible) {
                    fit += layout.lineCount() - row;
                    break;
                }
            break;
        }
        fit += layout.lineCount();
    }
    // An empty list holds one empty row, as an empty document does.
    if (lines_.isEmpty())
        fit = emptyLineHeight_ <= visible ? 1 : 0;
    QScrollBar* const vertical = verticalScrollBar();
    // With 100 rows of which 20 fit, the range is 0 to 80, and at 80 the last 20 rows show.
    vertical->setRange(0, std::max(0, std::max(rows_, 1) - fit));
    vertical->setPageStep(fit);
    QScrollBar* const horizontal = horizontalScrollBar();
    // When the text is narrower than the view the upper end is negative, and setRange() raises it
    // to 0.
    horizontal->setRange(0, int(widest_) - viewport()->width());
    horizontal->setPageStep(viewport()->width());
}

void LineList::appendLine(const QString& line) {
    // The bottom test comes before the line is added, which changes the measures it reads. The
    // view follows new lines only if it stood at the end, so a reader who has scrolled back is
    // left in place.
    const int last = lineCount() - 1;
    // Whether the last line shows whole, with the margin below it.
    const bool atBottom =
        isVisible() && (last < 0 || tops_[last] + heights_[last] + Margin - scrolled_ <=
                                        viewport()->rect().bottom());
    lines_.append(line);
    characters_ += line.size();
    measure(last + 1);
    keepWithinLimits();
    adjustScrollBars();
    if (atBottom)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // The index is taken anew, since dropping old lines may have shifted the new one.
    viewport()->update(lineRect(lineCount() - 1));
}

void LineList::keepWithinLimits() {
    // A tenth over before anything goes, so that dropping costs little per line.
    if (lineCount() <= MaxLines + MaxLines / 10 &&
        characters_ <= MaxCharacters + MaxCharacters / 10)
        return;
    int count = std::max(0, lineCount() - MaxLines);
    qsizetype left = characters_;
    for (int i = 0; i < count; ++i)
        left -= lines_.at(i).size();
    // The newest line always stays, however long.
    while (left > MaxCharacters && count < lineCount() - 1)
        left -= lines_.at(count++).size();
    dropOldest(count);
}

// Removes the first `count` lines from the text and its measures. At least one line must remain,
// because the measures of the first line kept are read to find how far the rest moves up.
void LineList::dropOldest(int count) {
    if (count <= 0)
        return;
    // What is left keeps its measures, moved up by what went: no line is laid out again.
    const qreal height = tops_[count] - tops_[0];
    const int rows = firstRows_[count];
    for (int i = 0; i < count; ++i)
        characters_ -= lines_.at(i).size();
    lines_.remove(0, count);
    tops_.erase(tops_.begin(), tops_.begin() + count);
    heights_.erase(heights_.begin(), heights_.begin() + count);
    firstRows_.erase(firstRows_.begin(), firstRows_.begin() + count);
    for (qreal& top : tops_)
        top -= height;
    for (int& first : firstRows_)
        first -= rows;
    rows_ -= rows;
    // The cache is keyed by line index, and each index has just changed.
    layouts_.clear();
    const auto moved = [count](Position place) {
        return place.line < count ? Position{} : Position{place.line - count, place.column};
    };
    anchor_ = moved(anchor_);
    cursor_ = moved(cursor_);
    QScrollBar* const bar = verticalScrollBar();
    // Read before the range shrinks, which could cut the value; less the dropped rows, it keeps
    // the same text at the top.
    const int value = std::max(0, bar->value() - rows);
    adjustScrollBars();
    // With the bar's signals blocked, the area does not scroll the pixels for this move; scrolled_
    // is set directly and everything repainted.
    const QSignalBlocker quiet(bar);
    bar->setValue(value);
    scrolled_ = offsetOf(topRow());
    viewport()->update();
}

void LineList::clearLines() {
    lines_.clear();
    characters_ = 0;
    anchor_ = cursor_ = Position{};
    selecting_ = false;
    // This may call scrollContentsBy() while the old measures are still there; topRow() checks the
    // emptied lines_ first, so they are not used.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    measureAll();
}

void LineList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Wrapping depends on the width; without it the measures hold and just the ranges change.
    if (wraps_)
        measureAll();
    else
        adjustScrollBars();
}

void LineList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measureAll();
}

void LineList::scrollContentsBy(int dx, int) {
    // The pixels move by whole rows' worth, cut to whole pixels; what is cut off is kept, so
    // that the text is drawn where the pixels already on screen have gone.
    const int dy = int(scrolled_ - offsetOf(topRow()));
    // With scrolled_ at 10 and a new offset of 45.6, dy is -35 and scrolled_ becomes 45; the
    // missing 0.6 goes into the next scroll.
    scrolled_ -= dy;
    viewport()->scroll(dx, dy);
}

void LineList::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().base());
    painter.setPen(palette().text().color());
    const Row top = topRow();
    const qreal scrolled = scrolled_;
    const qreal x = -horizontalScrollBar()->value();
    // The anchor may lie after the cursor when the drag went upwards.
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    for (int i = top.line; i < lineCount(); ++i) {
        const qreal y = tops_[i] - scrolled;
        if (y > area.bottom())
            break;
        if (y + heights_[i] < area.top())
            continue;
        QList<QTextLayout::FormatRange> selection;
        if (from != to && from.line <= i && i <= to.line) {
            const int start = i == from.line ? from.column : 0;
            const int end = i == to.line ? to.column : static_cast<int>(lines_[i].size());
            QTextCharFormat selected;
            selected.setBackground(palette().highlight());
            selected.setForeground(palette().highlightedText());
            selection.append({start, end - start, selected});
        }
        layoutOf(i).draw(&painter, QPointF(x, y), selection, area);
    }
}

LineList::Position LineList::positionAt(QPoint point) const {
    if (lines_.isEmpty())
        return {};
    const qreal y = point.y() + scrolled_;
    const auto below = std::upper_bound(tops_.begin(), tops_.end(), y);
    const int line = std::max(0, static_cast<int>(below - tops_.begin()) - 1);
    const QTextLayout& layout = layoutOf(line);
    int row = 0;
    while (row + 1 < layout.lineCount() && tops_[line] + layout.lineAt(row + 1).y() <= y)
        ++row;
    return {line, layout.lineAt(row).xToCursor(point.x() + horizontalScrollBar()->value())};
}

void LineList::select(Position anchor, Position cursor) {
    // The span covers the old selection as well as the new, so that lines leaving it are repainted
    // without their highlight.
    const int first = std::min({anchor_.line, cursor_.line, anchor.line, cursor.line});
    const int last = std::max({anchor_.line, cursor_.line, anchor.line, cursor.line});
    anchor_ = anchor;
    cursor_ = cursor;
    for (int i = std::max(first, 0); i <= last && i < lineCount(); ++i)
        viewport()->update(lineRect(i));
}

// Joins list lines with a newline; rows made by wrapping add none, so a wrapped line is copied as
// one.
QString LineList::selectedText() const {
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    if (from == to)
        return {};
    QStringList parts;
    for (int i = from.line; i <= to.line; ++i) {
        const int start = i == from.line ? from.column : 0;
        const int end = i == to.line ? to.column : static_cast<int>(lines_[i].size());
        parts.append(lines_[i].mid(start, end - start));
    }
    return parts.join(QLatin1Char('\n'));
}

void LineList::selectAll() {
    if (lines_.isEmpty())
        return;
    select({0, 0}, {lineCount() - 1, static_cast<int>(lines_.last().size())});
    copyTo(QClipboard::Selection);
}

void LineList::copyTo(int mode) const {
    const QString text = selectedText();
    QClipboard* const clipboard = QGuiApplication::clipboard();
    // An empty selection leaves the clipboard's present content alone.
    if (text.isEmpty() || !clipboard)
        return;
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    clipboard->setText(text, static_cast<QClipboard::Mode>(mode));
}

void LineList::copy() const {
    copyTo(QClipboard::Clipboard);
}

void LineList::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QScrollBar* const vertical = verticalScrollBar();
    if (event->key() == Qt::Key_Space) {
        vertical->triggerAction(event->modifiers() & Qt::ShiftModifier
                                    ? QAbstractSlider::SliderPageStepSub
                                    : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Home) {
        vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_End) {
        vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    }
    // The remaining keys, arrows and page keys among them, are left to the base class.
    QAbstractScrollArea::keyPressEvent(event);
}

void LineList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Position at = positionAt(event->position().toPoint());
    // An empty selection at the press clears the old one and fixes the anchor that a drag extends
    // from.
    select(at, at);
    selecting_ = true;
}

void LineList::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    // Dragged past an edge, the view follows.
    if (at.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Worked out after the scroll step, which has already updated scrolled_, so the cursor lands
    // on the text now under the pointer.
    select(anchor_, positionAt(at));
}

void LineList::mouseReleaseEvent(QMouseEvent* event) {
    // The release after a double click ends here, as selecting_ is not set then and the word has
    // already been copied.
    if (event->button() != Qt::LeftButton || !selecting_)
        return;
    selecting_ = false;
    copyTo(QClipboard::Selection);
}

void LineList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lines_.isEmpty())
        return;
    // The word under the pointer.
    const Position at = positionAt(event->position().toPoint());
    const QString& text = lines_[at.line];
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at.column);
    // In "hello world", column 6 starts a word and is kept, while column 8 goes back to 6; the end
    // is then 11. Without an earlier boundary the finder gives -1, which becomes 0.
    const int start =
        words.isAtBoundary() && words.boundaryReasons() & QTextBoundaryFinder::StartOfItem
            ? at.column
            : std::max(0, static_cast<int>(words.toPreviousBoundary()));
    words.setPosition(start);
    const qsizetype next = words.toNextBoundary();
    const int end = next < 0 ? static_cast<int>(text.size()) : static_cast<int>(next);
    select({at.line, start}, {at.line, end});
    copyTo(QClipboard::Selection);
}

void LineList::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // Text after the tab shows as the shortcut; the key itself is handled in keyPressEvent().
    QAction* const copying =
        menu.addAction(tr("&Copy") + QLatin1Char('\t') +
                           QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText),
                       this, &LineList::copy);
    copying->setEnabled(anchor_ != cursor_);
    menu.addSeparator();
    QAction* const all =
        menu.addAction(tr("Select All") + QLatin1Char('\t') +
                           QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText),
                       this, &LineList::selectAll);
    all->setEnabled(!lines_.isEmpty());
    // Runs a nested event loop, so lines may be added or dropped while the menu is open; copy()
    // takes the selection as it stands when chosen.
    menu.exec(event->globalPos());
}
