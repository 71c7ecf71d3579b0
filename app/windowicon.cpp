#include "app/windowicon.h"

#include <QPixmap>

QIcon WindowIcon() {
    // Read as PNG, named: an icon given bare file names reads every one to learn its size and
    // tries each image plugin on it. Larger sizes come from the installed icon theme.
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addPixmap(QPixmap(QStringLiteral(":/icons/tavlinor-%1.png").arg(size), "PNG"));
    return icon;
}
