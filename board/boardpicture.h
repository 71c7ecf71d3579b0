#pragma once

#include <QImage>

#include "board/pole.h"

class TileSet;

// Side of the board picture in pixels: 25 cells of 14.
inline constexpr int BoardPixels = 350;

// The cell under pixel (X, Y) of the board picture, column first; off-picture positions give
// cells off the board, which the rules refuse.
inline constexpr int CellOfPixel(int pixel) {
    return pixel / 14 + 1;
}

// Draws every cell of the board into the picture, the last move in red.
void DrawBoard(const pole& board, const TileSet& tiles, QImage& picture);

// What the picture shows of a board: the marks and the last move.
struct ShownBoard {
    decltype(pole::Cells) Cells{};
    std::int32_t LastX = 0;
    std::int32_t LastY = 0;

    static ShownBoard Of(const pole& board) { return {board.Cells, board.LastX, board.LastY}; }
    bool operator==(const ShownBoard&) const = default;
};
