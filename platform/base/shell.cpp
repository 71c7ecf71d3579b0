// SPDX-License-Identifier: MIT
#include "platform/base/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

void OpenWithDefaultAction(const QString& fileName) {
    // A relative name is resolved against the working directory; an absolute one passes through
    // with that directory ignored.
    const QString path = QDir::current().absoluteFilePath(fileName);
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
