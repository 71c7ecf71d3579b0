// SPDX-License-Identifier: MIT
#include "platform/base/painttransport.h"

#include <QByteArray>
#include <QtGlobal>

void PreferPlainPaintTransport() {
    // Only when the user has not chosen.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}
