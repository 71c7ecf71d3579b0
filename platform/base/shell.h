// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Hands a file of the working folder to the desktop's default action; the outcome is not looked
// at, and nothing is started when the file is missing.
void OpenWithDefaultAction(const QString& fileName);
