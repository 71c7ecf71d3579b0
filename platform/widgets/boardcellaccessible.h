// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleInterface>
#include <QPointer>

// Declares an accessible object that is both a general interface and a table cell, tied to its
// board by a guarded pointer and to its place by an index.
class BoardImage;

// One cell of the board's table, counted row by row from 0.
class BoardCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    BoardCellAccessible(BoardImage* board, int index);

    bool isValid() const override;
    // Null because a cell is no QObject; events about it name the board and a child index instead.
    QObject* object() const override;
    QWindow* window() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override;
    int rowExtent() const override;
    QAccessibleInterface* table() const override;

private:
    // Column and row from 1, as the board counts them.
    QPoint cell() const;

    // Turns null by itself when the board is destroyed, which is what isValid() and window() test.
    QPointer<BoardImage> board_;
    // Not tied to a fixed column and row: index 12 is column 3, row 2 with 10 cells a side, but
    // column 4, row 2 with 9.
    int index_;
};
