// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

// The one place where an error that escapes a handler, or a failure of a socket, is reported.
// main points it at the error box; until something is set, reports go to the log, so that no
// failure passes unseen.
using ErrorReport = std::function<void(const QString& message)>;

// Replaces where reports go; an empty report restores the log.
void SetErrorReport(ErrorReport report);

void ReportError(const QString& message);
