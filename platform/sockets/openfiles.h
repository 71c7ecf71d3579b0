// SPDX-License-Identifier: MIT
#pragma once

// The process's open-file limit and what is left under it.

// Lifts the soft limit of open files to the hard limit: desktop sessions start programs at 1024,
// far below what the system allows them.
void RaiseOpenFileLimit();

// Whether `more` descriptors could still be opened and leave the reserve free below the soft
// limit: the window and what it opens, its X connection, name lookups and the desktop's player
// need descriptors of their own, and a program at the limit can no longer even paint. What counts
// is how many are open, not which numbers are free.
bool LeavesReserve(long more);
