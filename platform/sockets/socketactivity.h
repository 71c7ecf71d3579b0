// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

class QAbstractSocket;

// Runs `before` just ahead of Qt's own handling of each readiness notification of a connection's
// socket, by watching the notifiers Qt makes below it. Qt's public interface has no such moment,
// and a reset needs one: Qt's read takes the kernel's reset for an end of file, shuts the
// descriptor and reports a normal close, so whether the peer reset the connection can be asked
// of the kernel only before Qt reads (without this, as measured on Qt 6.4, every reset reads as
// a close).
class SocketActivity : public QObject {
public:
    // Watches `socket` and whatever Qt later makes below it; goes with it.
    SocketActivity(QAbstractSocket* socket, std::function<void()> before);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);

    std::function<void()> before_;
};
