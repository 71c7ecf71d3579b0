// SPDX-License-Identifier: MIT
#include "e2e/pointershape.h"

// Xlib's macros would clash with Qt's names: it stays in this file.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

// Opens a connection for this one call and returns the name the X server gives the current pointer
// image. `problem` is written only on failure; an empty result without one means an unnamed shape.
QString PointerShape(const QString& display, QString& problem) {
    Display* const server = XOpenDisplay(display.toLocal8Bit().constData());
    if (!server) {
        problem = QStringLiteral("cannot open the display ") + display;
        return {};
    }
    QString name;
    int events = 0;
    int errors = 0;
    if (!XFixesQueryExtension(server, &events, &errors)) {
        problem = QStringLiteral("the X server has no XFixes");
    } else if (XFixesCursorImage* const shape = XFixesGetCursorImage(server)) {
        // Copied into the QString before XFree releases the image.
        name = QString::fromLatin1(shape->name ? shape->name : "");
        XFree(shape);
    } else {
        problem = QStringLiteral("XFixes gave no pointer shape");
    }
    // The extension and image failures fall through to here, so they close the connection too.
    XCloseDisplay(server);
    return name;
}
