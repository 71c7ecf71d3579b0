// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

#include <optional>

// Where a key moves the cursor of a grid of `cells` by `cells`, column and row from 1: the
// arrows a cell, stopping at the edges; Home and End to the ends of the row, Page Up and Page
// Down to the ends of the column. Nothing for any other key.
std::optional<QPoint> CursorAfterKey(QPoint cursor, int cells, int key);
