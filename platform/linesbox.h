#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// A read-only list of plain-text lines: lines are only appended at the end, or all removed.
// Knows an empty list from one holding a single empty line, which a text document does not.
//
// Lines appended in one turn of the event loop are laid out together at its end, and only the
// latest lines are kept: once there are an eighth more than MaxLines lines or MaxCharacters
// characters, the oldest go down to those limits. A flooding peer would otherwise cost a layout
// per line and memory without end.
class LinesBox : public QPlainTextEdit {
    Q_OBJECT

public:
    // Far more than a game or a conversation fills; a few megabytes at the most.
    static constexpr int MaxLines = 20000;
    static constexpr qsizetype MaxCharacters = 1000000;

    explicit LinesBox(QWidget* parent = nullptr);

    void appendLine(const QString& line);
    void clearLines();
    // Both show the lines still waiting for the end of the turn first.
    QStringList lines();
    int lineCount();

private:
    void postFlush();
    void flush();
    // Drops the oldest lines past the limits.
    void trim();

    QStringList pending_;
    qsizetype pendingCharacters_ = 0;
    bool flushPosted_ = false;
    bool empty_ = true;
};
