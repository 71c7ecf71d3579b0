// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

// The middle of board cell (x, y) in pixels of the board picture.
constexpr QPoint CellMiddle(QPoint cell) {
    return {(cell.x() - 1) * 14 + 7, (cell.y() - 1) * 14 + 7};
}

// Presses and releases a pointer button at a pixel of a widget. Sent as events, since QTest takes
// pixel (0, 0) for the middle of the widget.
void PressAt(QWidget* widget, QPoint pixel, Qt::MouseButton button = Qt::LeftButton);
