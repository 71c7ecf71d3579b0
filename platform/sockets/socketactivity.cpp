// SPDX-License-Identifier: MIT
#include "platform/sockets/socketactivity.h"

#include <QAbstractSocket>
#include <QChildEvent>
#include <QEvent>

#include <utility>

SocketActivity::SocketActivity(QAbstractSocket* socket, std::function<void()> before)
    : QObject(socket)
    , before_(std::move(before)) {
    watch(socket);
}

// Qt makes its socket engine and the engine its notifiers as they are needed, again after each
// close; a notifier is not yet one when it is added, so every newcomer is watched.
void SocketActivity::watch(QObject* object) {
    if (object == this)
        return;
    object->installEventFilter(this);
    for (QObject* const child : object->children())
        watch(child);
}

bool SocketActivity::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent*>(event)->child());
    else if (event->type() == QEvent::SockAct)
        before_();
    return false;
}
