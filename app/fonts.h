// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

// The window's face at a pixel height; a similar sans-serif stands in where it is missing.
QFont WindowFont(int pixelHeight, bool bold = false);
