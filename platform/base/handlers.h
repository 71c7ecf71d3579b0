// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <concepts>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/errorreport.h"

// Runs a handler; an error that escapes it ends it there and is reported, so that
// nothing is thrown across Qt's event loop.
template <typename Handler> void Guarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const Error& e) {
        ReportError(e.message());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
}

// Connects a signal to a handler that runs guarded: an error it raises ends it and is
// reported. The handler takes the leading signal arguments it needs, or none.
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
