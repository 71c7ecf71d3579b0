// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRegion>

#include <optional>

#include "board/pole.h"

class TileSet;

// Side of the board picture in pixels: 25 cells of 14.
inline constexpr int BoardPixels = 350;

// The cell under pixel (X, Y) of the board picture, column first; off-picture positions give
// cells off the board, which the rules refuse.
inline constexpr int CellOfPixel(int pixel) {
    return pixel / 14 + 1;
}

// What the picture shows of a board: the marks and the last move.
struct ShownBoard {
    decltype(pole::Cells) Cells{};
    std::int32_t LastX = 0;
    std::int32_t LastY = 0;

    static ShownBoard Of(const pole& board) { return {board.Cells, board.LastX, board.LastY}; }
    bool operator==(const ShownBoard&) const = default;

    // The tile index of cell (x, y), 1 to 25: its mark, plus 2 for the last move's red.
    int TileAt(int x, int y) const {
        return Cells[x - 1][y - 1] + (x == LastX && y == LastY ? 2 : 0);
    }
};

// Draws into the picture every cell of `board` whose tile differs from what `shown` has there,
// or every cell when the picture shows nothing yet; returns the pixels drawn.
QRegion DrawBoard(const ShownBoard& board, const std::optional<ShownBoard>& shown,
                  const TileSet& tiles, QImage& picture);
