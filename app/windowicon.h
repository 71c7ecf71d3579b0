// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The program's icon for its windows, at the few sizes a window manager shows.
QIcon WindowIcon();
