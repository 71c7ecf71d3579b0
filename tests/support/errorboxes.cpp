// SPDX-License-Identifier: MIT
#include <QCoreApplication>

#include "platform/base/errorreport.h"
#include "platform/widgets/messagebox.h"

// The windows under test report errors in boxes, as the program's own main has them do.
static void ReportErrorsInBoxes() {
    SetErrorReport(&ShowErrorBox);
}
Q_COREAPP_STARTUP_FUNCTION(ReportErrorsInBoxes)
