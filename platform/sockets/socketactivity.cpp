// SPDX-License-Identifier: MIT
#include "platform/sockets/socketactivity.h"

#include <QAbstractSocket>
#include <QChildEvent>
#include <QEvent>

#include <utility>

SocketActivity::SocketActivity(QObject* socket, std::function<bool()> before)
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

// A listener makes its accepted sockets as its children, and a child is not yet a socket when
// it is added: the first event seen from below another socket than the watched one lets it go,
// so that the check meant for accepting never runs on a connection's reads.
bool SocketActivity::belowAnotherSocket(const QObject* object) const {
    for (const QObject* o = object; o && o != parent(); o = o->parent())
        if (qobject_cast<const QAbstractSocket*>(o) && o != parent())
            return true;
    return false;
}

bool SocketActivity::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ChildAdded && event->type() != QEvent::SockAct)
        return false;
    if (belowAnotherSocket(watched)) {
        watched->removeEventFilter(this);
        return false;
    }
    if (event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent*>(event)->child());
    else
        return !before_();
    return false;
}
