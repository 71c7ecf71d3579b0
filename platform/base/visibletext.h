// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// `text` as a stranger's text is shown and logged: every character that moves, hides or
// reorders others (line breaks and other controls, escape sequences, bidirectional overrides and
// other invisible formatting, a lone surrogate) is written out as an escape, "\n", "\x1b",
// "\u202e", and a backslash is doubled, so that the result is one line that reads as what was
// sent and no two texts give the same one. Everything else, Cyrillic included, stays as it is.
QString VisibleText(const QString& text);
