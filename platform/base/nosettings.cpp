// SPDX-License-Identifier: MIT
#include "platform/base/nosettings.h"

#include <QSettings>
#include <QString>

void KeepNoSettings() {
    // A folder below a device file can be made by no one, root included: writes fail quietly and
    // reads find nothing.
    const QString nowhere = QStringLiteral("/dev/null");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, nowhere);
}
