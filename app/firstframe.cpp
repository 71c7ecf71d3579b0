// SPDX-License-Identifier: MIT
#include "app/firstframe.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// Owned by the window as its child: if the window is destroyed before its first paint, this goes
// with it and then_ never runs.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget& window, std::function<void()> then)
        : QObject(&window)
        , then_(std::move(then)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            watched->removeEventFilter(this);
            // Once this paint has reached the screen.
            QTimer::singleShot(0, this, [this] {
                // Moved to a local so that the callable outlives this object even if it destroys
                // the window. The deletion is queued first, so it still happens when the call
                // throws.
                const std::function<void()> then = std::move(then_);
                deleteLater();
                then();
            });
        }
        // False lets the window go on to handle the paint itself.
        return false;
    }

private:
    std::function<void()> then_;
    bool painted_ = false;
};

} // namespace

void AfterFirstFrame(QWidget& window, std::function<void()> then) {
    new FirstFrame(window, std::move(then));
}
