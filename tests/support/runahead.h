// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

// Runs a step as soon as the event loop turns, ahead of what is already queued: for what a
// person does between the moment the network reports something and the moment it is handled.
class RunAhead : public QObject {
public:
    explicit RunAhead(std::function<void()> run)
        : run_(std::move(run)) {}

    // Qt's queue takes the event over.
    void post() {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        run_();
        return true;
    }

private:
    std::function<void()> run_;
};
