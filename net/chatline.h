// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What goes before a chat line: the name as typed and ": ", or nothing when the name holds only
// characters of code 32 or less.
QString ChatPrefix(const QString& name);

// Entry text with a '{' in it is never sent: a peer would read the line as a move.
bool EntryMustBeCleared(const QString& entryText);
