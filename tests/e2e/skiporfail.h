// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTest>

#include <source_location>

// Skips the test for want of `reason`, except under CI, where every prerequisite is installed and
// a skip would pass for a success. The caller returns at once, as after QSKIP.
inline void
SkipOrFailForWantOf(const QString& reason,
                    const std::source_location where = std::source_location::current()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QTest::qFail(qPrintable(QStringLiteral("under CI nothing may be missing: ") + reason),
                     where.file_name(), static_cast<int>(where.line()));
    else
        QTest::qSkip(qPrintable(reason), where.file_name(), static_cast<int>(where.line()));
}
