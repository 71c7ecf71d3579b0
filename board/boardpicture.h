#pragma once

#include <QImage>

class pole;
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
