// SPDX-License-Identifier: MIT
#pragma once

// Call before the application object is made. On X, a repaint's pixels then go to the server
// through the connection itself rather than through shared memory: a move repaints a few small
// rectangles, and shared memory costs a round trip to the server before each paint, to learn
// that it has read the last one.
void PreferPlainPaintTransport();
