#include "platform/linesbox.h"

#include <QTextBlock>

LinesBox::LinesBox(QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

void LinesBox::appendLine(const QString& line) {
    if (empty_)
        setPlainText(line);
    else
        appendPlainText(line);
    empty_ = false;
}

void LinesBox::clearLines() {
    clear();
    empty_ = true;
}

QStringList LinesBox::lines() const {
    QStringList result;
    if (empty_)
        return result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        result.append(block.text());
    return result;
}

int LinesBox::lineCount() const {
    return empty_ ? 0 : document()->blockCount();
}
