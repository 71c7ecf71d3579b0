// SPDX-License-Identifier: MIT
#include "platform/widgets/linelist.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTextLayout>

#include "platform/widgets/linelistaccessible.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The marks that end a word for the text box's word moves and double clicks.
bool IsWordSeparator(QChar c) {
    return QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(c);
}

// What a text document keeps around its text.
constexpr qreal Margin = 4;
// Lines kept laid out, the least used going first: more than the view shows, and every move
// of a game, which comes again in the next.
constexpr std::size_t KeptLayouts = 160;

// Repaints only what a change of range or value moves: the handle where it was and where it is
// now. The whole bar costs more to paint than the line that made it change.
class ScrollBar : public QScrollBar {
public:
    ScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

    // Between the two, changes are only noted: what is repainted is what they come to, not the
    // steps on the way (a range that grows before the value follows it).
    void hold() { held_ = true; }
    void release() {
        held_ = false;
        if (std::exchange(changed_, false))
            repaintChanged();
    }

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderOrientationChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (held_)
            changed_ = true;
        else
            repaintChanged();
    }

    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        QStyleOptionSlider option;
        initStyleOption(&option);
        shownHandle_ = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                               QStyle::SC_ScrollBarSlider, this);
        shownEnds_ = endsNow();
    }

private:
    void repaintChanged() {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        const Ends ends = endsNow();
        // An end reached or left can change the arrows' look too.
        if (shownHandle_.isNull() || ends != shownEnds_) {
            shownEnds_ = ends;
            update();
            return;
        }
        if (handle == shownHandle_)
            return;
        // The style draws the handle's edge a little outside the rectangle it reports.
        const QMargins edge(2, 2, 2, 2);
        const QRegion changed = QRegion(shownHandle_ + edge) | (handle + edge);
        shownHandle_ = handle;
        update(changed & rect());
    }

    // Whether the bar is at its first value, at its last, or has only one.
    using Ends = std::array<bool, 3>;
    Ends endsNow() const {
        return {value() == minimum(), value() == maximum(), minimum() == maximum()};
    }

    // Where the handle was last painted; null until the first paint.
    QRect shownHandle_;
    Ends shownEnds_{};
    bool held_ = false;
    bool changed_ = false;
};

// The area lays its children out anew after every change of a bar's range, repainting the frame
// and both bars for it; with bars always shown or never there is nothing to lay out, so the
// range changes with the bar's signals held, the value brought within it first.
void SetRange(QScrollBar* bar, int maximum) {
    maximum = std::max(0, maximum);
    if (bar->value() > maximum)
        bar->setValue(maximum);
    const QSignalBlocker quiet(bar);
    bar->setRange(0, maximum);
}

} // namespace

LineList::LineList(QWidget* parent)
    : QAbstractScrollArea(parent) {
    static const bool readable = (QAccessible::installFactory(&LineListAccessible::Create), true);
    static_cast<void>(readable);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Only what is drawn anew gets painted; scrolling moves the pixels already there.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBar(new ScrollBar(Qt::Vertical, this));
    // The area takes that from a bar it is given; this one paints every pixel it is asked to,
    // so nothing behind it is painted with it.
    verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    measureAll();
}

LineList::~LineList() = default;

void LineList::setWrapsLines(bool wraps) {
    wraps_ = wraps;
    measureAll();
}

void LineList::layOut(QTextLayout& layout, const QString& text) const {
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(wraps_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal width = wraps_ ? viewport()->width() - 2 * Margin : qreal(INT_MAX);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(Margin, y));
        y += line.height();
        if (line.leading() < 0)
            y += std::ceil(line.leading());
    }
    layout.endLayout();
}

const QTextLayout& LineList::layoutOf(int index) const {
    // Lines of the same text are laid out alike: a move sent again, a new game, a phrase.
    const QString& text = lines_[index];
    const auto kept = layouts_.find(text);
    if (kept != layouts_.end()) {
        kept->second.used = ++uses_;
        return *kept->second.layout;
    }
    ++layoutsMade_;
    if (layouts_.size() >= KeptLayouts)
        layouts_.erase(
            std::min_element(layouts_.begin(), layouts_.end(), [](const auto& a, const auto& b) {
                return a.second.used < b.second.used;
            }));
    auto layout = std::make_unique<QTextLayout>();
    layOut(*layout, text);
    return *layouts_.emplace(text, KeptLayout{std::move(layout), ++uses_}).first->second.layout;
}

bool LineList::measure(int index) {
    if (measured_[index])
        return false;
    measured_[index] = true;
    const QTextLayout& layout = layoutOf(index);
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    const qreal height = last.isValid() ? last.y() + last.height() : emptyLineHeight_;
    const int rows = std::max(layout.lineCount(), 1);
    const qreal widest = widest_;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest_ = std::max(widest_, layout.lineAt(i).naturalTextWidth() + 2 * Margin);
    const qreal taller = height - heights_[index];
    const int more = rows - rowsOf(index);
    heights_[index] = height;
    // What was guessed of this line moves every line after it.
    if (taller != 0)
        for (auto top = tops_.begin() + index + 1; top != tops_.end(); ++top)
            *top += taller;
    if (more != 0) {
        for (auto first = firstRows_.begin() + index + 1; first != firstRows_.end(); ++first)
            *first += more;
        rows_ += more;
    }
    return taller != 0 || more != 0 || widest_ != widest;
}

int LineList::rowsOf(int index) const {
    return (index + 1 < lineCount() ? firstRows_[index + 1] : rows_) - firstRows_[index];
}

void LineList::guess(int index, int rows) {
    const bool first = index == 0;
    starts_.push_back(first ? 0
                            : starts_[index - 1] + static_cast<int>(lines_[index - 1].size()) + 1);
    tops_.push_back(first ? Margin : tops_[index - 1] + heights_[index - 1]);
    heights_.push_back(rows * emptyLineHeight_);
    firstRows_.push_back(rows_);
    measured_.push_back(false);
    rows_ += rows;
}

bool LineList::measureShown() {
    // The first line's own rows decide which of its rows, or which line, comes first.
    Row top = topRow();
    bool changed = false;
    while (top.line < lineCount() && measure(top.line)) {
        changed = true;
        top = topRow();
    }
    if (top.line >= lineCount())
        return changed;
    const qreal bottom = offsetOf(top) + viewport()->height();
    for (int i = top.line + 1; i < lineCount() && tops_[i] < bottom; ++i)
        changed = measure(i) || changed;
    return changed;
}

void LineList::measureAll() {
    measureAll(true);
}

void LineList::measureAll(bool layoutsChanged) {
    if (layoutsChanged)
        layouts_.clear();
    // A line is taken for as many rows as it took before until it is laid out again, as a text
    // box does; the rows and the text change together only when the lines go.
    std::vector<int> rowsBefore;
    if (static_cast<int>(firstRows_.size()) == lineCount())
        for (int i = 0; i < lineCount(); ++i)
            rowsBefore.push_back(rowsOf(i));
    tops_.clear();
    heights_.clear();
    firstRows_.clear();
    starts_.clear();
    measured_.clear();
    rows_ = 0;
    widest_ = 0;
    QTextLayout empty;
    layOut(empty, QString());
    emptyLineHeight_ = empty.lineAt(0).height();
    // Only the lines near the view are laid out: a zoom of a full chat would lay out thousands.
    for (int i = 0; i < lineCount(); ++i)
        guess(i, rowsBefore.empty() ? 1 : rowsBefore[i]);
    adjustScrollBars();
    if (measureShown())
        adjustScrollBars();
    scrolled_ = offsetOf(topRow());
    viewport()->update();
}

int LineList::rowCount() const {
    return rows_;
}

LineList::Row LineList::topRow() const {
    const int value = verticalScrollBar()->value();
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
    if (top.row == 0)
        return tops_[top.line];
    // A line not laid out since it was measured at another size may have fewer rows than taken.
    const QTextLayout& layout = layoutOf(top.line);
    const int above = std::min(top.row, layout.lineCount()) - 1;
    return tops_[top.line] + (above >= 0 ? layout.lineAt(above).naturalTextRect().bottom() : 0);
}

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
    for (int i = lineCount() - 1; i >= 0; --i) {
        measure(i);
        y += heights_[i];
        const int rows = rowsOf(i);
        if (y > visible) {
            // Of the line the top cuts, the rows below the cut; a line of one row starts above
            // it, and its layout need not be looked up.
            const QTextLayout* const layout = rows > 1 ? &layoutOf(i) : nullptr;
            for (int row = 1; layout && row < rows; ++row)
                if (layout->lineAt(row).naturalTextRect().top() >= y - visible) {
                    fit += rows - row;
                    break;
                }
            break;
        }
        fit += rows;
    }
    // An empty list holds one empty row, as an empty document does.
    if (lines_.isEmpty())
        fit = emptyLineHeight_ <= visible ? 1 : 0;
    QScrollBar* const vertical = verticalScrollBar();
    SetRange(vertical, std::max(rows_, 1) - fit);
    vertical->setPageStep(fit);
    QScrollBar* const horizontal = horizontalScrollBar();
    SetRange(horizontal, int(widest_) - viewport()->width());
    horizontal->setPageStep(viewport()->width());
}

void LineList::appendLine(const QString& line) {
    const int last = lineCount() - 1;
    // Whether the last line shows whole, with the margin below it.
    const bool atBottom =
        isVisible() && (last < 0 || tops_[last] + heights_[last] + Margin - scrolled_ <=
                                        viewport()->rect().bottom());
    const int end = characterCount();
    lines_.append(line);
    characters_ += line.size();
    guess(last + 1, 1);
    // A screen reader that starts listening later reads the text as it is then.
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, end, last < 0 ? line : QLatin1Char('\n') + line);
        QAccessible::updateAccessibility(&inserted);
    }
    auto* const bar = static_cast<ScrollBar*>(verticalScrollBar());
    bar->hold();
    keepWithinLimits();
    // Lays out the new line, the last in the text, as the bars count from the end.
    adjustScrollBars();
    if (atBottom)
        bar->setValue(bar->maximum());
    bar->release();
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

void LineList::dropOldest(int count) {
    if (count <= 0)
        return;
    // What is left keeps its measures, moved up by what went: no line is laid out again.
    const qreal height = tops_[count] - tops_[0];
    const int rows = firstRows_[count];
    const int gone = starts_[count];
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, 0, lines_.mid(0, count).join(u'\n') + u'\n');
        QAccessible::updateAccessibility(&removed);
    }
    for (int i = 0; i < count; ++i)
        characters_ -= lines_.at(i).size();
    lines_.remove(0, count);
    tops_.erase(tops_.begin(), tops_.begin() + count);
    heights_.erase(heights_.begin(), heights_.begin() + count);
    firstRows_.erase(firstRows_.begin(), firstRows_.begin() + count);
    measured_.erase(measured_.begin(), measured_.begin() + count);
    starts_.erase(starts_.begin(), starts_.begin() + count);
    for (int& start : starts_)
        start -= gone;
    for (qreal& top : tops_)
        top -= height;
    for (int& first : firstRows_)
        first -= rows;
    rows_ -= rows;
    const auto moved = [count](Position place) {
        return place.line < count ? Position{} : Position{place.line - count, place.column};
    };
    anchor_ = moved(anchor_);
    cursor_ = moved(cursor_);
    QScrollBar* const bar = verticalScrollBar();
    const int value = std::max(0, bar->value() - rows);
    {
        const QSignalBlocker quiet(bar);
        bar->setValue(value);
    }
    adjustScrollBars();
    if (measureShown())
        adjustScrollBars();
    scrolled_ = offsetOf(topRow());
    viewport()->update();
}

void LineList::clearLines() {
    // The text gone is joined only for a screen reader: a full list holds thousands of lines.
    if (!lines_.isEmpty() && QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, 0, lines_.join(u'\n'));
        QAccessible::updateAccessibility(&removed);
    }
    lines_.clear();
    characters_ = 0;
    anchor_ = cursor_ = Position{};
    selecting_ = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // The lines go, not the way they are laid out: the next game's moves are laid out already.
    measureAll(false);
}

void LineList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (wraps_)
        measureAll();
    else
        adjustScrollBars();
}

void LineList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measureAll();
        // Every measure changed: the bar is drawn anew, not only where its handle moved.
        verticalScrollBar()->update();
    }
}

void LineList::scrollContentsBy(int dx, int) {
    // Lines come into the view laid out; one that takes other rows than it was taken for moves
    // those below it, so the view is drawn anew.
    if (measureShown()) {
        scrolled_ = offsetOf(topRow());
        viewport()->update();
        adjustScrollBars();
        return;
    }
    // The pixels move by whole rows' worth, cut to whole pixels; what is cut off is kept, so
    // that the text is drawn where the pixels already on screen have gone.
    const int dy = int(scrolled_ - offsetOf(topRow()));
    scrolled_ -= dy;
    viewport()->scroll(dx, dy);
}

void LineList::paintEvent(QPaintEvent* event) {
    if (measureShown()) {
        // Only on a way here that did not lay out the view first: drawn whole in a moment.
        scrolled_ = offsetOf(topRow());
        adjustScrollBars();
        viewport()->update();
    }
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().base());
    painter.setPen(palette().text().color());
    const Row top = topRow();
    const qreal scrolled = scrolled_;
    const qreal x = -horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    // The right margin stays clear, as in a text box, once the widest line has ended.
    const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    QRect clip = area;
    clip.setRight(std::min(
        clip.right(),
        int(x + std::max<qreal>(viewport()->width(), widest_ - 2 * Margin) - Margin + caretWidth)));
    painter.setClipRect(clip);
    for (int i = top.line; i < lineCount(); ++i) {
        const qreal y = tops_[i] - scrolled;
        if (y > area.bottom())
            break;
        if (y + heights_[i] < area.top())
            continue;
        QList<QTextLayout::FormatRange> selection;
        if (from != to && from.line <= i && i <= to.line) {
            const int start = i == from.line ? from.column : 0;
            // A selection that goes on to the next line takes this one's end with it, shown
            // past its last character.
            const int end = i == to.line ? to.column : static_cast<int>(lines_[i].size()) + 1;
            QTextCharFormat selected;
            selected.setBackground(palette().highlight());
            selected.setForeground(palette().highlightedText());
            selection.append({start, end - start, selected});
        }
        const QTextLayout& layout = layoutOf(i);
        layout.draw(&painter, QPointF(x, y), selection, area);
        if (caretOn_ && hasFocus() && i == cursor_.line)
            layout.drawCursor(&painter, QPointF(x, y), cursor_.column, caretWidth);
    }
    // An empty list has its caret where the first line would start, as an empty text box has.
    if (lines_.isEmpty() && caretOn_ && hasFocus()) {
        QTextLayout empty;
        layOut(empty, QString());
        empty.drawCursor(&painter, QPointF(x, Margin), 0, caretWidth);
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
    const Position before[] = {anchor_, cursor_};
    const int first = std::min({anchor_.line, cursor_.line, anchor.line, cursor.line});
    const int last = std::max({anchor_.line, cursor_.line, anchor.line, cursor.line});
    anchor_ = anchor;
    cursor_ = cursor;
    for (int i = std::max(first, 0); i <= last && i < lineCount(); ++i)
        viewport()->update(lineRect(i));
    if (anchor_ != before[0] || cursor_ != before[1]) {
        const bool none = anchor_ == cursor_;
        QAccessibleTextSelectionEvent selected(this,
                                               none ? -1 : offsetOf(std::min(anchor_, cursor_)),
                                               none ? -1 : offsetOf(std::max(anchor_, cursor_)));
        QAccessible::updateAccessibility(&selected);
    }
    if (cursor_ != before[1]) {
        QAccessibleTextCursorEvent moved(this, offsetOf(cursor_));
        QAccessible::updateAccessibility(&moved);
    }
}

int LineList::offsetOf(Position place) const {
    return place.line < lineCount() ? starts_[place.line] + place.column : characterCount();
}

LineList::Position LineList::positionOf(int offset) const {
    if (lines_.isEmpty() || offset <= 0)
        return {};
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const int line = static_cast<int>(after - starts_.begin()) - 1;
    return {line, std::min(offset - starts_[line], static_cast<int>(lines_[line].size()))};
}

int LineList::characterCount() const {
    return lines_.isEmpty() ? 0 : starts_.back() + static_cast<int>(lines_.last().size());
}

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
    if (text.isEmpty() || !clipboard)
        return;
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    clipboard->setText(text, static_cast<QClipboard::Mode>(mode));
}

void LineList::copy() const {
    copyTo(QClipboard::Clipboard);
}

int LineList::rowOf(Position place) const {
    const QTextLine row = layoutOf(place.line).lineForTextPosition(place.column);
    return row.isValid() ? row.lineNumber() : 0;
}

LineList::Position LineList::vertically(Position from, int rows) {
    for (int i = std::max(0, from.line - 1); i <= from.line + 1 && i < lineCount(); ++i)
        measure(i);
    const QTextLayout& layout = layoutOf(from.line);
    const int row = rowOf(from);
    const int target = std::clamp(firstRows_[from.line] + row + rows, 0, rows_ - 1);
    if (target == firstRows_[from.line] + row)
        return from;
    const qreal x = caretX_ >= 0 ? caretX_ : layout.lineAt(row).cursorToX(from.column);
    const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end(), target);
    const int line = static_cast<int>(after - firstRows_.begin()) - 1;
    const QTextLine there = layoutOf(line).lineAt(target - firstRows_[line]);
    return {line, there.isValid() ? there.xToCursor(x) : 0};
}

std::optional<LineList::Position> LineList::movedBy(const QKeyEvent& key) {
    using Key = QKeySequence::StandardKey;
    const auto is = [&key](Key move, Key select) {
        return key.matches(move) || key.matches(select);
    };
    const Position from = cursor_;
    const QTextLayout& layout = layoutOf(from.line);
    const int size = static_cast<int>(lines_[from.line].size());
    const bool last = from.line == lineCount() - 1;
    const bool shift = key.modifiers() & Qt::ShiftModifier;
    // Without Shift, a selection gives way to its nearer end, as the caret moves towards it.
    if (!shift && anchor_ != cursor_ &&
        (key.matches(Key::MoveToPreviousChar) || key.matches(Key::MoveToNextChar)))
        return key.matches(Key::MoveToPreviousChar) ? std::min(anchor_, cursor_)
                                                    : std::max(anchor_, cursor_);
    const auto along = [&](QTextLayout::CursorMode mode, bool forward) -> Position {
        if (forward)
            return from.column < size
                       ? Position{from.line, layout.nextCursorPosition(from.column, mode)}
                   : last ? from
                          : Position{from.line + 1, 0};
        if (from.column > 0)
            return {from.line, layout.previousCursorPosition(from.column, mode)};
        return from.line == 0
                   ? from
                   : Position{from.line - 1, static_cast<int>(lines_[from.line - 1].size())};
    };
    if (is(Key::MoveToNextChar, Key::SelectNextChar))
        return along(QTextLayout::SkipCharacters, true);
    if (is(Key::MoveToPreviousChar, Key::SelectPreviousChar))
        return along(QTextLayout::SkipCharacters, false);
    if (is(Key::MoveToNextWord, Key::SelectNextWord))
        return along(QTextLayout::SkipWords, true);
    if (is(Key::MoveToPreviousWord, Key::SelectPreviousWord))
        return along(QTextLayout::SkipWords, false);
    if (is(Key::MoveToNextLine, Key::SelectNextLine))
        return vertically(from, 1);
    if (is(Key::MoveToPreviousLine, Key::SelectPreviousLine))
        return vertically(from, -1);
    const QTextLine row = layout.lineAt(rowOf(from));
    if (is(Key::MoveToStartOfLine, Key::SelectStartOfLine))
        return Position{from.line, row.isValid() ? row.textStart() : 0};
    if (is(Key::MoveToEndOfLine, Key::SelectEndOfLine)) {
        if (!row.isValid())
            return Position{from.line, size};
        int end = row.textStart() + row.textLength();
        // A row broken at a blank ends before the blank.
        if (row.lineNumber() < layout.lineCount() - 1 && end > 0 &&
            lines_[from.line].at(end - 1).isSpace())
            --end;
        return Position{from.line, end};
    }
    if (is(Key::MoveToStartOfDocument, Key::SelectStartOfDocument))
        return Position{};
    if (is(Key::MoveToEndOfDocument, Key::SelectEndOfDocument))
        return Position{lineCount() - 1, static_cast<int>(lines_.last().size())};
    return std::nullopt;
}

void LineList::scrollTo(Position place) {
    measure(place.line);
    QScrollBar* const vertical = verticalScrollBar();
    const int inLine = rowOf(place);
    const int row = firstRows_[place.line] + inLine;
    const QTextLine shown = layoutOf(place.line).lineAt(inLine);
    const qreal bottom =
        tops_[place.line] + (shown.isValid() ? shown.naturalTextRect().bottom() : 0);
    const auto offsetAt = [this](int value) {
        const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end(), value);
        const int line = static_cast<int>(after - firstRows_.begin()) - 1;
        return offsetOf(Row{line, value - firstRows_[line]});
    };
    if (row < vertical->value()) {
        vertical->setValue(row);
    } else if (bottom - offsetAt(vertical->value()) >= viewport()->height()) {
        // Down as little as shows the row whole at the bottom of the view.
        int top = row;
        while (top > 0 && bottom - offsetAt(top - 1) < viewport()->height())
            --top;
        vertical->setValue(top);
    }
    // Sideways, the caret is brought to the middle, as a text box does.
    const QTextLayout& layout = layoutOf(place.line);
    const int x = int(layout.lineAt(rowOf(place)).cursorToX(place.column));
    QScrollBar* const horizontal = horizontalScrollBar();
    if (x < horizontal->value() || x > horizontal->value() + viewport()->width())
        horizontal->setValue(x - viewport()->width() / 2);
}

QRect LineList::caretRect() const {
    if (lines_.isEmpty())
        return QRect(0, 0, viewport()->width(), int(std::ceil(Margin + emptyLineHeight_)) + 1);
    return lineRect(cursor_.line);
}

void LineList::restartBlinking() {
    caretOn_ = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (caretOn_ && flash >= 2)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
    viewport()->update(caretRect());
}

void LineList::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretOn_ = !caretOn_;
    viewport()->update(caretRect());
}

void LineList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlinking();
}

void LineList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretOn_ = false;
    viewport()->update(caretRect());
}

void LineList::zoom(qreal steps) {
    QFont larger = font();
    if (larger.pixelSize() > 0) {
        const int size = larger.pixelSize() + qRound(steps);
        if (steps == 0 || size < 1)
            return;
        larger.setPixelSize(size);
    } else {
        const qreal size = larger.pointSizeF() + steps;
        if (steps == 0 || size <= 0)
            return;
        larger.setPointSizeF(size);
    }
    setFont(larger);
}

void LineList::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A font sized in pixels grows by whole pixels; what a finer wheel turns is kept.
    zoomLeft_ += event->angleDelta().y() / 120.0;
    const qreal steps = font().pixelSize() > 0 ? std::trunc(zoomLeft_) : zoomLeft_;
    zoomLeft_ -= steps;
    zoom(steps);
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
    // Ctrl with plus or minus, however the keyboard makes the plus.
    const Qt::KeyboardModifiers held =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (event == QKeySequence::ZoomIn ||
        (held == Qt::ControlModifier &&
         (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal))) {
        zoom(1);
        return;
    }
    if (event == QKeySequence::ZoomOut ||
        (held == Qt::ControlModifier &&
         (event->key() == Qt::Key_Minus || event->key() == Qt::Key_Underscore))) {
        zoom(-1);
        return;
    }
    if (!lines_.isEmpty()) {
        if (const std::optional<Position> to = movedBy(*event)) {
            const bool vertical = event->matches(QKeySequence::MoveToNextLine) ||
                                  event->matches(QKeySequence::MoveToPreviousLine) ||
                                  event->matches(QKeySequence::SelectNextLine) ||
                                  event->matches(QKeySequence::SelectPreviousLine);
            const qreal x =
                vertical && caretX_ < 0
                    ? layoutOf(cursor_.line).lineAt(rowOf(cursor_)).cursorToX(cursor_.column)
                    : caretX_;
            if (event->modifiers() & Qt::ShiftModifier)
                select(anchor_, *to);
            else
                select(*to, *to);
            caretX_ = vertical ? x : -1;
            scrollTo(*to);
            restartBlinking();
            copyTo(QClipboard::Selection);
            return;
        }
    }
    QScrollBar* const vertical = verticalScrollBar();
    if (event->key() == Qt::Key_Space) {
        vertical->triggerAction(event->modifiers() & Qt::ShiftModifier
                                    ? QAbstractSlider::SliderPageStepSub
                                    : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void LineList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const Position at = positionAt(point);
    caretX_ = -1;
    if (sinceDoubleClick_.isValid() &&
        sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (point - doubleClickAt_).manhattanLength() < QApplication::startDragDistance() &&
        !lines_.isEmpty()) {
        // The third click: the whole line, and the break after it when another line follows.
        sinceDoubleClick_.invalidate();
        const bool last = at.line == lineCount() - 1;
        select({at.line, 0}, last ? Position{at.line, static_cast<int>(lines_[at.line].size())}
                                  : Position{at.line + 1, 0});
        restartBlinking();
        copyTo(QClipboard::Selection);
        return;
    }
    select(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
    selecting_ = true;
    restartBlinking();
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
    select(anchor_, positionAt(at));
}

void LineList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_)
        return;
    selecting_ = false;
    copyTo(QClipboard::Selection);
}

void LineList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lines_.isEmpty())
        return;
    sinceDoubleClick_.start();
    doubleClickAt_ = event->position().toPoint();
    // The word under the pointer, as a text box takes it: letters and digits up to a blank
    // or a punctuation mark, or a run of such marks.
    const Position at = positionAt(event->position().toPoint());
    const QString& text = lines_[at.line];
    const int size = static_cast<int>(text.size());
    if (size == 0)
        return;
    const QTextLayout& layout = layoutOf(at.line);
    int start = at.column;
    if (at.column > 0 &&
        !(at.column == size && (text.at(size - 1).isSpace() || IsWordSeparator(text.at(size - 1)))))
        start = layout.previousCursorPosition(at.column < size ? at.column + 1 : at.column,
                                              QTextLayout::SkipWords);
    int end = start;
    if (end < size && IsWordSeparator(text.at(end))) {
        while (++end < size && IsWordSeparator(text.at(end))) {
        }
    } else {
        while (end < size && !text.at(end).isSpace() && !IsWordSeparator(text.at(end)))
            ++end;
    }
    select({at.line, start}, {at.line, end});
    restartBlinking();
    copyTo(QClipboard::Selection);
}

void LineList::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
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
    menu.exec(event->globalPos());
}
