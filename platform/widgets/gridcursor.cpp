// SPDX-License-Identifier: MIT
#include "platform/widgets/gridcursor.h"

#include <Qt>

#include <algorithm>

// Steps a copy of the cursor with no regard to the edges, then clamps both coordinates to
// 1..cells: Left from column 1 gives 0 and comes back as 1, not as nothing. `cells` must be at
// least 1 for std::clamp.
std::optional<QPoint> CursorAfterKey(QPoint cursor, int cells, int key) {
    QPoint to = cursor;
    switch (key) {
    case Qt::Key_Left:
        to.rx() -= 1;
        break;
    case Qt::Key_Right:
        to.rx() += 1;
        break;
    case Qt::Key_Up:
        to.ry() -= 1;
        break;
    case Qt::Key_Down:
        to.ry() += 1;
        break;
    case Qt::Key_Home:
        to.setX(1);
        break;
    case Qt::Key_End:
        to.setX(cells);
        break;
    case Qt::Key_PageUp:
        to.setY(1);
        break;
    case Qt::Key_PageDown:
        to.setY(cells);
        break;
    default:
        return std::nullopt;
    }
    return QPoint(std::clamp(to.x(), 1, cells), std::clamp(to.y(), 1, cells));
}
