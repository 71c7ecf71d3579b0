// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

#include "platform/base/savefile.h"

class QIODevice;

// What a save writes; each tells its own failed write in its own words.
enum class Saved { Chat, Picture };

// Writes the file the player chose as `write` writes it; a failed save ends the handler with the
// box that says why.
void Save(Saved what, const QString& path, const std::function<bool(QIODevice&)>& write);

// What that box says.
QString SaveFailureText(Saved what, SaveFailure failure, const QString& path);
