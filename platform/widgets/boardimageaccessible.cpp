// SPDX-License-Identifier: MIT
#include "platform/widgets/boardimageaccessible.h"

#include "platform/widgets/boardcellaccessible.h"
#include "platform/widgets/boardimage.h"

// Presents the board to a screen reader as a square table whose cells are made on demand. Create()
// is the factory that yields the table; lookups by point, by focus and by row and column then go
// through cellAt() to child(). That method makes a cell the first time its index is asked for,
// registers it with Qt and keeps the id in cells_, which the destructor uses to release the cells.
// Nothing can be selected and there are no descriptions, so those methods give fixed empty
// answers.
BoardImageAccessible::BoardImageAccessible(BoardImage* board)
    : QAccessibleWidget(board, QAccessible::Table) {}

BoardImageAccessible::~BoardImageAccessible() {
    // Qt's cache owns the registered cells, so they are deleted through their ids and not through
    // pointers.
    for (const QAccessible::Id id : std::as_const(cells_))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* BoardImageAccessible::Create(const QString& className, QObject* object) {
    // Null lets Qt go on to other factories. Qt also tries the names of base classes, so an object
    // of a derived class can arrive under this name, and the cast still holds.
    if (className != QLatin1String("BoardImage") || !object || !object->isWidgetType())
        return nullptr;
    return new BoardImageAccessible(static_cast<BoardImage*>(object));
}

BoardImage* BoardImageAccessible::board() const {
    return static_cast<BoardImage*>(widget());
}

void* BoardImageAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* BoardImageAccessible::focusChild() const {
    if (!board()->hasFocus())
        return nullptr;
    const QPoint cursor = board()->cursorCell();
    // The cursor counts from 1 and the table from 0: column 5, row 3 becomes cellAt(2, 4).
    return cellAt(cursor.y() - 1, cursor.x() - 1);
}

QAccessibleInterface* BoardImageAccessible::childAt(int x, int y) const {
    // The point comes in screen coordinates, while cellRect() works in the board's own.
    const QPoint at = board()->mapFromGlobal(QPoint(x, y));
    const int cells = board()->gridCells();
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column)
            if (board()->cellRect({column + 1, row + 1}).contains(at))
                return cellAt(row, column);
    return nullptr;
}

QAccessibleInterface* BoardImageAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    // One index keeps one interface, so a reader that remembers a cell's id meets the same cell
    // again.
    if (const auto known = cells_.constFind(index); known != cells_.constEnd())
        return QAccessible::accessibleInterface(*known);
    auto* const cell = new BoardCellAccessible(board(), index);
    cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int BoardImageAccessible::childCount() const {
    return rowCount() * columnCount();
}

int BoardImageAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    // cells_ leads from index to id, so the way back is a search; a cell not made through child()
    // gives -1.
    for (auto cell = cells_.constBegin(); cell != cells_.constEnd(); ++cell)
        if (cell.value() == id)
            return cell.key();
    return -1;
}

QAccessibleInterface* BoardImageAccessible::caption() const {
    return nullptr;
}

QAccessibleInterface* BoardImageAccessible::summary() const {
    return nullptr;
}

QAccessibleInterface* BoardImageAccessible::cellAt(int row, int column) const {
    // Each axis is checked here because child() sees only the combined index: with 10 cells a
    // side, row 0, column 10 would pass as index 10, the first cell of the next row.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return nullptr;
    return child(row * columnCount() + column);
}

int BoardImageAccessible::selectedCellCount() const {
    return 0;
}

QList<QAccessibleInterface*> BoardImageAccessible::selectedCells() const {
    return {};
}

QString BoardImageAccessible::columnDescription(int) const {
    return QString();
}

QString BoardImageAccessible::rowDescription(int) const {
    return QString();
}

int BoardImageAccessible::selectedColumnCount() const {
    return 0;
}

int BoardImageAccessible::selectedRowCount() const {
    return 0;
}

int BoardImageAccessible::columnCount() const {
    return board()->gridCells();
}

int BoardImageAccessible::rowCount() const {
    return board()->gridCells();
}

QList<int> BoardImageAccessible::selectedColumns() const {
    return {};
}

QList<int> BoardImageAccessible::selectedRows() const {
    return {};
}

bool BoardImageAccessible::isColumnSelected(int) const {
    return false;
}

bool BoardImageAccessible::isRowSelected(int) const {
    return false;
}

bool BoardImageAccessible::selectRow(int) {
    return false;
}

bool BoardImageAccessible::selectColumn(int) {
    return false;
}

bool BoardImageAccessible::unselectRow(int) {
    return false;
}

bool BoardImageAccessible::unselectColumn(int) {
    return false;
}

// Nothing to bring up to date: the counts are read from the board at each call, and cells_ is
// keyed by index alone.
void BoardImageAccessible::modelChange(QAccessibleTableModelChangeEvent*) {}
