#pragma once

#include <QString>

#include <utility>

#include "platform/error.h"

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

// Runs a handler; an error that escapes it ends it there and goes to the error display, so that
// nothing is thrown across Qt's event loop.
template <typename Handler> void Guarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const Error& e) {
        ShowErrorBox(e.message());
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    }
}
