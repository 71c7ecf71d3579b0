// SPDX-License-Identifier: MIT
#include "app/windowicon.h"

#include <QPixmap>

#include "platform/base/imagefile.h"

QIcon WindowIcon() {
    // Sizes known, formats named: an icon given bare file names reads every file to learn its
    // size. Larger sizes come from the installed icon theme.
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(
            ReadImage(QStringLiteral(":/icons/tavlinor-%1.bmp").arg(size), "bmp")));
    return icon;
}
