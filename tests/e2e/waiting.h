// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include <functional>

// Asks `problem` again and again until it has none or the time is up; returns the last problem
// it reported, empty when the wait succeeded. What the program shows comes when it comes.
inline QString WaitUntilFine(const std::function<QString()>& problem, int timeoutMs = 15000) {
    const QDeadlineTimer deadline(timeoutMs);
    QString last = problem();
    while (!last.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(50);
        last = problem();
    }
    return last;
}
