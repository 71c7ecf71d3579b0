// SPDX-License-Identifier: MIT
#include "support/boardpress.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Sends the press and then the release straight to the widget at one local pixel; the press counts
// its button as held and the release counts none, as in a real click.
void PressAt(QWidget* widget, QPoint pixel, Qt::MouseButton button) {
    const QPointF local(pixel);
    QMouseEvent press(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, widget->mapToGlobal(local), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
