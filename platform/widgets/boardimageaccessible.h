// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class BoardImage;

// What a screen reader is told of the board: a table of its cells, each named as the window
// names it, the cursor cell holding the focus. Unavailable while the board takes no press.
class BoardImageAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit BoardImageAccessible(BoardImage* board);
    ~BoardImageAccessible() override;

    // The factory Qt asks for the interface of any object; null for all but boards.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    BoardImage* board() const;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    // Made on first use and kept, so that a screen reader finds the same cell again.
    mutable QHash<int, QAccessible::Id> cells_;
};
