#include "platform/linesbox.h"

#include <QTextBlock>
#include <QTextCursor>

#include <utility>

namespace {

// A turn that appends more is laid out in parts of this size, so that no part holds the window.
constexpr int FlushLines = 2000;
constexpr qsizetype FlushCharacters = 64 * 1024;
// The limits may be passed by one part in this many before old lines go.
constexpr int Slack = 8;

} // namespace

LinesBox::LinesBox(QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

void LinesBox::appendLine(const QString& line) {
    pending_.append(line);
    pendingCharacters_ += line.size() + 1;
    if (pending_.size() >= FlushLines || pendingCharacters_ >= FlushCharacters)
        flush();
    else
        postFlush();
}

void LinesBox::clearLines() {
    pending_.clear();
    pendingCharacters_ = 0;
    clear();
    empty_ = true;
}

QStringList LinesBox::lines() {
    flush();
    QStringList result;
    if (empty_)
        return result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        result.append(block.text());
    return result;
}

int LinesBox::lineCount() {
    flush();
    return empty_ ? 0 : document()->blockCount();
}

void LinesBox::postFlush() {
    if (std::exchange(flushPosted_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushPosted_ = false;
            flush();
        },
        Qt::QueuedConnection);
}

void LinesBox::flush() {
    if (pending_.isEmpty())
        return;
    // What the limits would drop at once is not laid out at all.
    while (pending_.size() > 1 &&
           (pending_.size() > MaxLines || pendingCharacters_ > MaxCharacters))
        pendingCharacters_ -= pending_.takeFirst().size() + 1;
    const QString text = pending_.join(QLatin1Char('\n'));
    pending_.clear();
    pendingCharacters_ = 0;
    if (empty_)
        setPlainText(text);
    else
        appendPlainText(text);
    empty_ = false;
    trim();
}

// Each removal costs a layout of what is shown, so the oldest lines go many at a time, not a few
// every turn.
void LinesBox::trim() {
    QTextDocument* const text = document();
    const int extraLines = text->blockCount() - MaxLines;
    const qsizetype extraCharacters = text->characterCount() - MaxCharacters;
    if (extraLines <= MaxLines / Slack && extraCharacters <= MaxCharacters / Slack)
        return;
    QTextBlock kept = text->firstBlock();
    for (int dropped = 0;
         kept != text->lastBlock() && (dropped < extraLines || kept.position() < extraCharacters);
         ++dropped)
        kept = kept.next();
    // One removal for all of them: block by block costs a relayout each.
    QTextCursor cursor(text);
    cursor.setPosition(kept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
