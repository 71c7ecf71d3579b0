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

// Repaints only what a change of range or value moves: the handle where it was and where it is
// now, and the arrows, which show whether there is more to scroll to. The whole bar costs more
// to paint than the line that made it change.
class ScrollBar : public QScrollBar {
public:
    ScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void sliderChange(SliderChange change) override {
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
    setVerticalScrollBar(new ScrollBar(Qt::Vertical, this));
    // Both bars always show, so nothing needs laying out when a range changes; the area would
    // do it all the same in the next loop turn, and repaint both bars and the frame for it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (const QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), this,
                            SLOT(_q_showOrHideScrollBars()));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    measureAll();
}

void LineList::layOut(QTextLayout& layout, int index) const {
    layout.setText(index >= 0 && index < lineCount() ? lines_[index] : QString());
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(qreal(INT_MAX));
    line.setPosition(QPointF(Margin, 0));
    layout.endLayout();
}

void LineList::measure(int index) {
    QTextLayout layout;
    layOut(layout, index);
    const QTextLine line = layout.lineAt(0);
    const qreal top = index == 0 ? Margin : tops_[index - 1] + heights_[index - 1];
    tops_.resize(index + 1);
    heights_.resize(index + 1);
    tops_[index] = top;
    heights_[index] = line.height();
    widest_ = std::max(widest_, line.naturalTextWidth() + 2 * Margin);
}

void LineList::measureAll() {
    tops_.clear();
    heights_.clear();
    widest_ = 0;
    QTextLayout empty;
    layOut(empty, -1);
    emptyLineHeight_ = empty.lineAt(0).height();
    for (int i = 0; i < lineCount(); ++i)
        measure(i);
    adjustScrollBars();
    viewport()->update();
}

qreal LineList::viewportY(int index, int top) const {
    // At the very top the margin shows above the first line; scrolled, a line starts the view.
    const qreal offset = top == 0 || top >= lineCount() ? 0 : tops_[top];
    return tops_[index] - offset;
}

QRect LineList::lineRect(int index) const {
    const qreal y = viewportY(index, verticalScrollBar()->value());
    return QRect(0, int(std::floor(y)), viewport()->width(),
                 int(std::ceil(y + heights_[index])) - int(std::floor(y)));
}

void LineList::adjustScrollBars() {
    // As a plain-text edit counts: the lines that fit whole above the bottom margin, from the end.
    const qreal visible = viewport()->height() - Margin - 1;
    const int count = std::max(lineCount(), 1);
    int fit = 0;
    qreal y = 0;
    for (int i = count - 1; i >= 0; --i) {
        y += i < lineCount() ? heights_[i] : emptyLineHeight_;
        if (y > visible)
            break;
        ++fit;
    }
    QScrollBar* const vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, count - fit));
    vertical->setPageStep(fit);
    QScrollBar* const horizontal = horizontalScrollBar();
    horizontal->setRange(0, int(widest_) - viewport()->width());
    horizontal->setPageStep(viewport()->width());
}

void LineList::appendLine(const QString& line) {
    const int last = lineCount() - 1;
    const bool atBottom =
        isVisible() &&
        (last < 0 || viewportY(last, verticalScrollBar()->value()) + heights_[last] <=
                         viewport()->rect().bottom());
    lines_.append(line);
    measure(last + 1);
    adjustScrollBars();
    if (atBottom)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update(lineRect(last + 1));
}

void LineList::clearLines() {
    lines_.clear();
    anchor_ = cursor_ = Position{};
    selecting_ = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    measureAll();
}

void LineList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    adjustScrollBars();
}

void LineList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measureAll();
}

void LineList::scrollContentsBy(int dx, int dy) {
    const int top = verticalScrollBar()->value();
    const int before = top + dy;
    if (before < 0 || before > lineCount() || top > lineCount()) {
        viewport()->update();
        return;
    }
    // Lines move by whole pixels; the margin above the first line goes when it scrolls away.
    const auto offset = [this](int line) {
        return line == 0 || line >= lineCount() ? 0.0 : tops_[line];
    };
    viewport()->scroll(dx, int(std::lround(offset(before) - offset(top))));
}

void LineList::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().base());
    painter.setPen(palette().text().color());
    const int top = verticalScrollBar()->value();
    const qreal x = -horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    for (int i = std::min(top, lineCount()); i < lineCount(); ++i) {
        const qreal y = viewportY(i, top);
        if (y > area.bottom())
            break;
        if (y + heights_[i] < area.top())
            continue;
        QTextLayout layout;
        layOut(layout, i);
        QList<QTextLayout::FormatRange> selection;
        if (from != to && from.line <= i && i <= to.line) {
            const int start = i == from.line ? from.column : 0;
            const int end = i == to.line ? to.column : static_cast<int>(lines_[i].size());
            QTextCharFormat selected;
            selected.setBackground(palette().highlight());
            selected.setForeground(palette().highlightedText());
            selection.append({start, end - start, selected});
        }
        layout.draw(&painter, QPointF(x, y), selection, area);
    }
}

LineList::Position LineList::positionAt(QPoint point) const {
    if (lines_.isEmpty())
        return {};
    const int top = verticalScrollBar()->value();
    int line = std::min(top, lineCount() - 1);
    while (line + 1 < lineCount() && viewportY(line + 1, top) <= point.y())
        ++line;
    while (line > 0 && viewportY(line, top) > point.y())
        --line;
    QTextLayout layout;
    layOut(layout, line);
    return {line, layout.lineAt(0).xToCursor(point.x() + horizontalScrollBar()->value())};
}

void LineList::updateLines(int first, int last) {
    for (int i = std::max(first, 0); i <= last && i < lineCount(); ++i)
        viewport()->update(lineRect(i));
}

void LineList::select(Position anchor, Position cursor) {
    const int first = std::min({anchor_.line, cursor_.line, anchor.line, cursor.line});
    const int last = std::max({anchor_.line, cursor_.line, anchor.line, cursor.line});
    anchor_ = anchor;
    cursor_ = cursor;
    updateLines(first, last);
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
    QAbstractScrollArea::keyPressEvent(event);
}

void LineList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Position at = positionAt(event->position().toPoint());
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
    // The word under the pointer.
    const Position at = positionAt(event->position().toPoint());
    const QString& text = lines_[at.line];
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at.column);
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
