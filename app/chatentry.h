#pragma once

#include <QLineEdit>

// The chat entry: tells of every key-down before the key changes the text (auto-repeats and bare
// modifiers included) and never swallows it; its text is not selected when it takes the focus.
class ChatEntry : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

signals:
    void keyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};
