// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

// Runs `before` just ahead of Qt's own handling of each readiness notification of a socket or a
// listener. Qt reads, writes and accepts there in the event loop and keeps what the kernel said
// to itself: a reset reads as a normal close once Qt has shut the descriptor, and a failed
// accept is retried at once, without a word. `before` returns false to drop the notification.
class SocketActivity : public QObject {
public:
    // Watches `socket` and whatever Qt later makes below it; goes with it.
    SocketActivity(QObject* socket, std::function<bool()> before);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    bool belowAnotherSocket(const QObject* object) const;

    std::function<bool()> before_;
};
