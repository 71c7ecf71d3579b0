// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

// The chat entry: tells of every key-down before the key changes the text or moves the focus
// (auto-repeats, bare modifiers and Tab included) and never swallows it; its text is not selected
// when it takes the focus.
class ChatEntry : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

signals:
    void keyDown(int key);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};
