// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The name of the pointer shape the X server `display` shows now, as XFixes tells it: a shape
// loaded from a cursor theme carries the name it was loaded by. Empty when it has none; a text
// saying why when the display cannot be asked.
QString PointerShape(const QString& display, QString& problem);

// The names a cursor theme gives the usual arrow and the "not now" sign.
inline const QStringList ArrowShapes{"left_ptr", "default", "arrow", "top_left_arrow",
                                     "left_arrow"};
inline const QStringList ForbiddenShapes{"forbidden", "not-allowed", "crossed_circle", "circle",
                                         "03b6e0fcb3499374a867c041f52298f1"};
