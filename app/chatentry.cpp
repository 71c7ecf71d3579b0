/*
 * Passes both events on to QLineEdit: the key after signalling it, the focus before deselecting,
 * since the base may select all.
 */
#include "app/chatentry.h"

#include <QKeyEvent>

void ChatEntry::keyPressEvent(QKeyEvent* event) {
    emit keyDown(event->key());
    QLineEdit::keyPressEvent(event);
}

void ChatEntry::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    deselect();
}
