// SPDX-License-Identifier: MIT
#include "platform/widgets/chatentry.h"

#include <QKeyEvent>
#include <QPointer>

// Ahead of QWidget::event, which takes Tab for moving the focus without a keyPressEvent.
bool ChatEntry::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QPointer<ChatEntry> self(this);
        emit keyDown(static_cast<QKeyEvent*>(event)->key());
        // A handler's box runs a nested event loop, in which the window may have closed.
        if (!self)
            return true;
    }
    return QLineEdit::event(event);
}

void ChatEntry::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    deselect();
}
