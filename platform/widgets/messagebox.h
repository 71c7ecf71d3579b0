// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program's title: the caption of every box it shows.
inline constexpr char16_t AppTitle[] = u"Tavlinor";

class QObject;

// Modal box with the text, one OK button and no icon. While a box is open it returns at once:
// the same box for the same `window` is taken as seen, another waits and opens once the open one
// is closed. Two windows of one process each get their own, even with the same text.
void ShowMessage(const QString& text, const QObject* window = nullptr);

// The general error display: modal, stop icon, OK; the text gets a full stop when it ends in a
// character that sorts after '.'. Like ShowMessage, one box at a time.
void ShowErrorBox(const QString& message);

// What ShowErrorBox shows for a message.
QString WithFullStop(const QString& message);
