#pragma once

#include <QString>

// The program's title: the caption of every box it shows.
inline constexpr char16_t AppTitle[] = u"Tavlinor";

// Modal box with the text, one OK button and no icon. Returns at once while the same box is
// open already, further up.
void ShowMessage(const QString& text);

// The general error display: modal, stop icon, OK; the text gets a full stop when it ends in a
// character that sorts after '.'. Like ShowMessage, one box of a text at a time.
void ShowErrorBox(const QString& message);

// What ShowErrorBox shows for a message.
QString WithFullStop(const QString& message);
