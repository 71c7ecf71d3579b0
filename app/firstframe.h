// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QWidget;

// Runs `then` once, in the turn of the event loop after `window` has first been painted: what
// start-up can do later waits until the window is on the screen.
void AfterFirstFrame(QWidget& window, std::function<void()> then);
