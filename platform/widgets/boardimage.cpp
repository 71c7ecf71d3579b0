// SPDX-License-Identifier: MIT
#include "platform/widgets/boardimage.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

BoardImage::BoardImage(QWidget* parent)
    : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A shape of its own, so that leaving the board gives the pointer back to what lies beside.
    setCursor(Qt::ArrowCursor);
}

QImage& BoardImage::picture() {
    if (picture_.isNull()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
    }
    return picture_;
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
        return;
    }
    QWidget::changeEvent(event);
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
