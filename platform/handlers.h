#pragma once

#include <QObject>

#include <concepts>
#include <utility>

#include "platform/error.h"
#include "platform/messagebox.h"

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

// Connects a signal to a handler that runs guarded: an error it raises ends it and is shown in
// the error display. The handler takes the leading signal arguments it needs, or none.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection OnSignal(Sender* sender, Signal signal, const QObject* context,
                                 Handler handler) {
    return QObject::connect(
        sender, signal, context,
        [handler = std::move(handler)](
            auto&&... args) requires std::invocable<const Handler&, decltype(args)...> {
            Guarded([&] { handler(std::forward<decltype(args)>(args)...); });
        });
}
