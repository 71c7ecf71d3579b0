#pragma once

#include <QString>
#include <QTest>

// Skips the test for want of `reason`, except under CI, where every prerequisite is installed and
// a skip would pass for a success.
#define SKIP_OR_FAIL_FOR_WANT_OF(reason)                                                           \
    do {                                                                                           \
        const QString why = (reason);                                                              \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                   \
            QFAIL(qPrintable(QStringLiteral("under CI nothing may be missing: ") + why));          \
        QSKIP(qPrintable(why));                                                                    \
    } while (false)
