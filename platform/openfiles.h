#pragma once

// The process's open-file limit and what is left under it. Descriptors are handed out lowest
// first, so one numbered n means every one below n is taken.

// Lifts the soft limit of open files to the hard limit: desktop sessions start programs at 1024,
// far below what the system allows them.
void RaiseOpenFileLimit();

// Whether a descriptor numbered `descriptor` leaves the reserve free below the soft limit: the
// window, its boxes, its X connection, name lookups and the desktop's player need descriptors
// of their own, and a program at the limit can no longer even paint.
bool LeavesReserve(long descriptor);

// Whether one more descriptor could be had and still leave the reserve; `open` is any descriptor
// the process holds, copied once to find the lowest free one.
bool RoomForAnother(long open);
