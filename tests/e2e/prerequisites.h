// SPDX-License-Identifier: MIT
#pragma once

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <unistd.h>

#include "support/networknamespace.h"

// Why the real program cannot be run on computers of its own here, or empty when it can.
inline QString MissingForOwnComputers() {
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root; this test runs as root in CI");
    if (const QString unavailable = NamespacesUnavailable(); !unavailable.isEmpty())
        return unavailable;
    for (const char* tool : {"ip", "Xvfb", "xkbcomp", "xdotool", "xwininfo", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (iproute2, xvfb, x11-xkb-utils, xdotool, "
                                  "x11-utils, imagemagick)")
                .arg(QString::fromLatin1(tool));
    if (!QFileInfo(QStringLiteral(TAVLINOR_BINARY)).isExecutable())
        return QStringLiteral("the program is not built at " TAVLINOR_BINARY);
    return {};
}
