// SPDX-License-Identifier: MIT
#include "platform/base/errorreport.h"

#include <QtGlobal>

#include <utility>

namespace {

ErrorReport& Current() {
    static ErrorReport report;
    return report;
}

} // namespace

void SetErrorReport(ErrorReport report) {
    Current() = std::move(report);
}

void ReportError(const QString& message) {
    // A copy: the report may replace itself.
    if (const ErrorReport report = Current())
        report(message);
    else
        qWarning("%s", qUtf8Printable(message));
}
