// SPDX-License-Identifier: MIT
#include "platform/widgets/boardimage.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWindow>

#include "platform/widgets/boardimageaccessible.h"
#include "platform/widgets/gridcursor.h"

BoardImage::BoardImage(QWidget* parent)
    : QWidget(parent) {
    static const bool readable = (QAccessible::installFactory(&BoardImageAccessible::Create), true);
    Q_UNUSED(readable);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A shape of its own, so that leaving the board gives the pointer back to what lies beside.
    setCursor(Qt::ArrowCursor);
    // Reached by Tab alone: a click plays a cell and need not frame one.
    setFocusPolicy(Qt::TabFocus);
}

QImage& BoardImage::picture() {
    if (picture_.isNull()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
    }
    return picture_;
}

void BoardImage::setGrid(int cells, int cellPixels) {
    cells_ = cells;
    cellPixels_ = cellPixels;
    cursor_ = QPoint((cells + 1) / 2, (cells + 1) / 2);
    update();
}

QRect BoardImage::cellRect(QPoint cell) const {
    return {(cell.x() - 1) * cellPixels_, (cell.y() - 1) * cellPixels_, cellPixels_, cellPixels_};
}

int BoardImage::indexOf(QPoint cell) const {
    return (cell.y() - 1) * cells_ + cell.x() - 1;
}

void BoardImage::setCellNames(std::function<QString(QPoint)> names) {
    cellNames_ = std::move(names);
}

QString BoardImage::cellName(QPoint cell) const {
    return cellNames_ ? cellNames_(cell) : QString();
}

void BoardImage::cellsChanged(const QRegion& pixels) {
    if (!QAccessible::isActive() || cellPixels_ <= 0)
        return;
    for (const QRect& area : pixels)
        for (int y = area.top() / cellPixels_; y <= area.bottom() / cellPixels_; ++y)
            for (int x = area.left() / cellPixels_; x <= area.right() / cellPixels_; ++x) {
                QAccessibleEvent changed(this, QAccessible::NameChanged);
                changed.setChild(indexOf({x + 1, y + 1}));
                QAccessible::updateAccessibility(&changed);
            }
}

bool BoardImage::event(QEvent* event) {
    // The tool tip is the board's description: whose move it is changes with every move.
    if (event->type() == QEvent::ToolTipChange && QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    return QWidget::event(event);
}

void BoardImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Drawn as it is whatever the enabled state, so the turn gate never greys the board. Only
    // the part asked for: a move repaints one or two cells.
    for (const QRect& area : event->region()) {
        if (picture_.isNull())
            painter.fillRect(area, palette().window());
        else
            painter.drawImage(area, picture_, area);
    }
    if (!hasFocus() || cells_ == 0 || !event->region().intersects(cellRect(cursor_)))
        return;
    // The style's own focus frame, on the screen only: the picture, and so the saved file,
    // never holds it.
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = cellRect(cursor_);
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

void BoardImage::changeEvent(QEvent* event) {
    // The turn gate changes nothing on screen, so it repaints nothing: a widget would repaint
    // all of itself, after every move on both sides.
    if (event->type() == QEvent::EnabledChange) {
        ShowTurnInPointer();
        QAccessible::State state;
        state.disabled = true;
        QAccessibleStateChangeEvent changed(this, state);
        QAccessible::updateAccessibility(&changed);
        // Kept while the board waited, the focus comes back to it once the window has been
        // elsewhere meanwhile.
        if (isEnabled() && !hasFocus() && window()->focusWidget() == this &&
            window()->isActiveWindow())
            setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget::changeEvent(event);
}

bool BoardImage::focusNextPrevChild(bool next) {
    // Qt hands the focus on when it disables the widget that has it. The board keeps it while it
    // waits for the peer, so that a keyboard player answers where they played; Tab still leaves.
    if (!isEnabled() && hasFocus())
        return true;
    return QWidget::focusNextPrevChild(next);
}

void BoardImage::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Once the enter has been handled, Qt gives a disabled widget the pointer of its nearest
    // enabled parent, the window: the board's own comes after that.
    if (!isEnabled())
        QMetaObject::invokeMethod(
            this, [this] { ShowTurnInPointer(); }, Qt::QueuedConnection);
}

void BoardImage::ShowTurnInPointer() {
    // Qt clears the pointer of a widget it disables and never shows one over it: the board sets
    // the window's own.
    QWindow* const shown = window()->windowHandle();
    if (shown && underMouse())
        shown->setCursor(isEnabled() ? Qt::ArrowCursor : Qt::ForbiddenCursor);
}

void BoardImage::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit mouseDown(event->button(), at.x(), at.y());
}

void BoardImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit mouseMove(at.x(), at.y());
}

void BoardImage::keyPressEvent(QKeyEvent* event) {
    if (cells_ == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit cellChosen(cursor_.x(), cursor_.y());
        return;
    default:
        break;
    }
    const std::optional<QPoint> to = CursorAfterKey(cursor_, cells_, event->key());
    if (!to) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (*to == cursor_)
        return;
    update(cellRect(cursor_));
    cursor_ = *to;
    update(cellRect(cursor_));
    emit cursorMoved(cursor_.x(), cursor_.y());
    tellCursorFocused();
}

void BoardImage::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (cells_ == 0)
        return;
    update(cellRect(cursor_));
    // After Qt's own news of the board's focus, which would otherwise come last.
    QMetaObject::invokeMethod(
        this, [this] { tellCursorFocused(); }, Qt::QueuedConnection);
}

void BoardImage::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (cells_ != 0)
        update(cellRect(cursor_));
}

void BoardImage::tellCursorFocused() {
    if (!hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(indexOf(cursor_));
    QAccessible::updateAccessibility(&focused);
}
