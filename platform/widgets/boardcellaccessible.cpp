// SPDX-License-Identifier: MIT
#include "platform/widgets/boardcellaccessible.h"

#include <QWidget>

#include "platform/widgets/boardimage.h"

// Answers a screen reader's questions about one cell by turning its row-by-row index into a column
// and row and asking the board for the name, rectangle and focus. It stores nothing of the cell
// but the index, so the answers follow the board's current grid. The board may be destroyed first,
// so the methods that work out the cell's place check isValid() before they touch it. A cell has
// no children, and its parent and its table are both the board's own interface.
BoardCellAccessible::BoardCellAccessible(BoardImage* board, int index)
    : board_(board)
    , index_(index) {}

QPoint BoardCellAccessible::cell() const {
    // Divides by the grid size, so callers check isValid() first, which rules out a missing board
    // and a grid of 0. With 10 cells a side, index 23 gives column 4, row 3.
    const int cells = board_->gridCells();
    return {index_ % cells + 1, index_ / cells + 1};
}

bool BoardCellAccessible::isValid() const {
    return board_ && index_ >= 0 && index_ < board_->gridCells() * board_->gridCells();
}

QObject* BoardCellAccessible::object() const {
    return nullptr;
}

QWindow* BoardCellAccessible::window() const {
    return board_ ? board_->window()->windowHandle() : nullptr;
}

void* BoardCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the table cell base lies at another address than the first base, and a
    // void pointer cannot be adjusted later.
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

QAccessibleInterface* BoardCellAccessible::childAt(int, int) const {
    return nullptr;
}

QAccessibleInterface* BoardCellAccessible::parent() const {
    return QAccessible::queryAccessibleInterface(board_.data());
}

QAccessibleInterface* BoardCellAccessible::child(int) const {
    return nullptr;
}

int BoardCellAccessible::childCount() const {
    return 0;
}

int BoardCellAccessible::indexOfChild(const QAccessibleInterface*) const {
    return -1;
}

QString BoardCellAccessible::text(QAccessible::Text type) const {
    if (type != QAccessible::Name || !isValid())
        return QString();
    return board_->cellName(cell());
}

void BoardCellAccessible::setText(QAccessible::Text, const QString&) {}

QRect BoardCellAccessible::rect() const {
    if (!isValid())
        return QRect();
    const QRect inBoard = board_->cellRect(cell());
    return QRect(board_->mapToGlobal(inBoard.topLeft()), inBoard.size());
}

QAccessible::Role BoardCellAccessible::role() const {
    return QAccessible::Cell;
}

QAccessible::State BoardCellAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    state.readOnly = true;
    state.disabled = !board_->isEnabled();
    state.invisible = !board_->isVisible();
    // A cell never holds the keyboard focus itself; it counts as focused while the board has it
    // and the cursor stands here.
    state.focused = board_->hasFocus() && board_->cursorCell() == cell();
    return state;
}

bool BoardCellAccessible::isSelected() const {
    return false;
}

QList<QAccessibleInterface*> BoardCellAccessible::columnHeaderCells() const {
    return {};
}

QList<QAccessibleInterface*> BoardCellAccessible::rowHeaderCells() const {
    return {};
}

int BoardCellAccessible::columnIndex() const {
    return isValid() ? cell().x() - 1 : -1;
}

int BoardCellAccessible::rowIndex() const {
    return isValid() ? cell().y() - 1 : -1;
}

int BoardCellAccessible::columnExtent() const {
    return 1;
}

int BoardCellAccessible::rowExtent() const {
    return 1;
}

QAccessibleInterface* BoardCellAccessible::table() const {
    return parent();
}
