// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class LineList;

// What a screen reader is told of a line list: a read-only text of many lines, the lines joined
// by line feeds, with its selection and its caret.
class LineListAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LineListAccessible(LineList* list);

    // The factory Qt asks for the interface of any object; null for all but line lists.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    LineList* list() const;
    // The line `step` lines from the one holding `offset`, as its text and its offsets; empty
    // with both offsets -1 past either end.
    QString lineFrom(int offset, int step, int* startOffset, int* endOffset) const;
};
