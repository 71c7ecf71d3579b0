#pragma once

// Waits until the X server has handled every request this program has sent it so far: what was
// flushed is then on the screen. Does nothing off X.
void SyncWithX();
