// SPDX-License-Identifier: MIT
#include "platform/widgets/linelistaccessible.h"

#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

#include "platform/widgets/linelist.h"

// Lets assistive technology read, select in and scroll a LineList through Qt's text interface. The
// object keeps no text or caret of its own: each query reads the list's present state, partly
// through private members that friendship opens. Screen readers count in flat offsets while the
// list works in lines and columns, so most methods convert with positionOf() on the way in and
// offsetOf() on the way out. Every path must count one line feed between lines, or offsets and
// text drift apart.
LineListAccessible::LineListAccessible(LineList* list)
    : QAccessibleWidget(list, QAccessible::EditableText) {}

// The name is matched exactly, so renaming the widget class or moving it into a namespace would
// make this return null. That match is also what makes the static_cast valid.
QAccessibleInterface* LineListAccessible::Create(const QString& className, QObject* object) {
    if (className != QLatin1String("LineList") || !object || !object->isWidgetType())
        return nullptr;
    return new LineListAccessible(static_cast<LineList*>(object));
}

LineList* LineListAccessible::list() const {
    return static_cast<LineList*>(widget());
}

void* LineListAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast to the base comes before the conversion to void*, because the text interface is a
    // second base and lies at another address than the object's start.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LineListAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // The role given to the base is that of an editable text, so these flags are what mark it as
    // read-only.
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LineListAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value)
        return list()->lines().join(QLatin1Char('\n'));
    return QAccessibleWidget::text(type);
}

void LineListAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const LineList* const shown = list();
    // The list has one selection at most, index 0, and equal ends mean none. A backward drag
    // leaves the anchor after the cursor, hence the min and max: anchor (2, 3) and cursor (1, 5)
    // start at (1, 5).
    if (selectionIndex != 0 || shown->anchor_ == shown->cursor_) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = shown->offsetOf(std::min(shown->anchor_, shown->cursor_));
    *endOffset = shown->offsetOf(std::max(shown->anchor_, shown->cursor_));
}

int LineListAccessible::selectionCount() const {
    return list()->anchor_ == list()->cursor_ ? 0 : 1;
}

void LineListAccessible::addSelection(int startOffset, int endOffset) {
    // With a single selection to hold, adding one replaces the one before.
    setSelection(0, startOffset, endOffset);
}

void LineListAccessible::removeSelection(int selectionIndex) {
    // Both ends go to the cursor, so the caret stays where it was.
    if (selectionIndex == 0)
        list()->select(list()->cursor_, list()->cursor_);
}

void LineListAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // The end offset becomes the cursor, so the caret lands there.
    if (selectionIndex == 0)
        list()->select(list()->positionOf(startOffset), list()->positionOf(endOffset));
}

int LineListAccessible::cursorPosition() const {
    return list()->offsetOf(list()->cursor_);
}

void LineListAccessible::setCursorPosition(int position) {
    const auto place = list()->positionOf(position);
    list()->select(place, place);
}

QString LineListAccessible::text(int startOffset, int endOffset) const {
    const int count = characterCount();
    startOffset = std::clamp(startOffset, 0, count);
    // The clamped start is the lower bound here, so a reversed range comes out empty.
    endOffset = std::clamp(endOffset, startOffset, count);
    // Only the lines the range touches are joined.
    const LineList* const shown = list();
    const auto from = shown->positionOf(startOffset);
    const auto to = shown->positionOf(endOffset);
    QString text;
    // For lines "ab" and "cde", offsets 1 to 5 run from (0, 1) to (1, 2) and give "b", a line feed
    // and "cd". The check against lineCount() keeps an empty list from being indexed.
    for (int i = from.line; i <= to.line && i < shown->lineCount(); ++i) {
        if (i > from.line)
            text += QLatin1Char('\n');
        const QString& line = shown->lines_[i];
        const int start = i == from.line ? from.column : 0;
        const int end = i == to.line ? to.column : static_cast<int>(line.size());
        text += line.mid(start, end - start);
    }
    return text;
}

QString LineListAccessible::lineFrom(int offset, int step, int* startOffset, int* endOffset) const {
    const LineList* const shown = list();
    // From offset 1 in "ab", "cde", a step of 1 gives "cde" with offsets 3 and 6; the line feed
    // belongs to neither line.
    const int line = shown->positionOf(std::clamp(offset, 0, characterCount())).line + step;
    if (line < 0 || line >= shown->lineCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = shown->starts_[line];
    *endOffset = *startOffset + static_cast<int>(shown->lines_[line].size());
    return shown->lines_[line];
}

// Lines and paragraphs are the list's lines: a screen reader reads a wrapped chat line whole.
QString LineListAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary)
        return lineFrom(offset, -1, startOffset, endOffset);
    // Characters, words and the other boundaries go to Qt's default, which works from text() and
    // characterCount().
    return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
}

QString LineListAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary)
        return lineFrom(offset, 1, startOffset, endOffset);
    return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
}

QString LineListAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    if (boundaryType == QAccessible::LineBoundary ||
        boundaryType == QAccessible::ParagraphBoundary) {
        // An empty list still answers with an empty range at 0, where lineFrom() would report -1.
        if (list()->lineCount() == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return lineFrom(offset, 0, startOffset, endOffset);
    }
    return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
}

int LineListAccessible::characterCount() const {
    return list()->characterCount();
}

QRect LineListAccessible::characterRect(int offset) const {
    const LineList* const shown = list();
    if (shown->lineCount() == 0)
        return {};
    const auto place = shown->positionOf(offset);
    const QTextLayout& layout = shown->layoutOf(place.line);
    const QTextLine row = layout.lineAt(shown->rowOf(place));
    if (!row.isValid())
        return {};
    // At the end of a line there is no next character, so both edges coincide. In right-to-left
    // text the next position lies to the left, which is why the edges are sorted below.
    const qreal left = row.cursorToX(place.column);
    const qreal right =
        place.column < shown->lines_[place.line].size() ? row.cursorToX(place.column + 1) : left;
    const qreal x = -shown->horizontalScrollBar()->value();
    // The line's top is measured in the whole text and the row's within the line: a top of 200,
    // scrolled by 150, with the row at 16, gives 66 in the viewport.
    const qreal y = shown->tops_[place.line] - shown->scrolled_ + row.y();
    const QRect local(QPoint(int(x + std::min(left, right)), int(y)),
                      QPoint(int(x + std::max(left, right)), int(y + row.height())));
    return QRect(shown->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int LineListAccessible::offsetAtPoint(const QPoint& point) const {
    const LineList* const shown = list();
    const QPoint local = shown->viewport()->mapFromGlobal(point);
    if (!shown->viewport()->rect().contains(local))
        return -1;
    return shown->offsetOf(shown->positionAt(local));
}

void LineListAccessible::scrollToSubstring(int startIndex, int /*endIndex*/) {
    // Only the start is brought into view, so a long range may end outside it.
    if (list()->lineCount() > 0)
        list()->scrollTo(list()->positionOf(startIndex));
}

QString LineListAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One plain text, one font.
    static_cast<void>(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
