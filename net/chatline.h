// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A name whose first character above code 32 is '{' would make every line of ours read as a
// move on the peer's side; '{' further in is harmless.
bool NameMustBeRefused(const QString& name);

// What goes before a chat line: the name as typed and ": ", or nothing when the name holds only
// characters of code 32 or less, or must be refused.
QString ChatPrefix(const QString& name);

// Entry text with a '{' in it is never sent: a peer would read the line as a move.
bool EntryMustBeCleared(const QString& entryText);
