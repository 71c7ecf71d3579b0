#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// A read-only list of plain-text lines: lines are only appended at the end, or all removed.
// Knows an empty list from one holding a single empty line, which a text document does not.
class LinesBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LinesBox(QWidget* parent = nullptr);

    void appendLine(const QString& line);
    void clearLines();
    QStringList lines() const;
    int lineCount() const;

private:
    bool empty_ = true;
};
