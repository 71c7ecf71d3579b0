// SPDX-License-Identifier: MIT
#pragma once

// From now on SIGTERM and SIGHUP, as a desktop session sends when it ends, end the application's
// event loop, so that the program ends as when its window is closed and cleans up after itself.
// Needs the application object.
void QuitOnTermination();
