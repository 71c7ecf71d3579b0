// SPDX-License-Identifier: MIT
#include "support/tilemaps.h"

namespace {

// Holds the board's cell pictures as character maps, paints them as images, and finds which of
// them a picture shows. In a map '.' is the background, '+' the line along the right and bottom
// edges, and 'o' the mark itself. ExpectedTile() paints one index, and TileAt() compares a cut-out
// square with each of the five in turn, so a single differing pixel is enough for no match.
const char* const Nought[14] = {
    ".............+", "....ooooo....+", "...oo...oo...+", "..oo.....oo..+", ".oo.......oo.+",
    ".o.........o.+", ".o.........o.+", ".o.........o.+", ".oo.......oo.+", "..oo.....oo..+",
    "...oo...oo...+", "....ooooo....+", ".............+", "++++++++++++++",
};
const char* const Cross[14] = {
    ".............+", ".o........oo.+", ".oo......oo..+", "..oo....oo...+", "...oo..oo....+",
    "....oooo.....+", ".....ooo.....+", ".....oooo....+", "....oo..oo...+", "...oo....oo..+",
    "..oo......oo.+", ".oo........o.+", ".............+", "++++++++++++++",
};
const char* const EmptyCell[14] = {
    ".............+", ".............+", ".............+", ".............+", ".............+",
    ".............+", ".............+", ".............+", ".............+", ".............+",
    ".............+", ".............+", ".............+", "++++++++++++++",
};

} // namespace

QImage ExpectedTile(int index) {
    // Above 0, odd indexes are noughts and even ones crosses, so 3 is a red nought and 4 a red
    // cross.
    const char* const* map = index == 0 ? EmptyCell : (index % 2 == 1 ? Nought : Cross);
    const QRgb mark = index >= 3 ? qRgb(0xFF, 0, 0) : qRgb(0x42, 0x18, 0xA5);
    QImage tile(14, 14, QImage::Format_RGB32);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            const char c = map[y][x];
            tile.setPixel(x, y,
                          c == '.'   ? qRgb(0xFF, 0xFF, 0xE7)
                          : c == '+' ? qRgb(0xEF, 0xDE, 0xFF)
                                     : mark);
        }
    return tile;
}

int TileAt(const QImage& picture, int x, int y) {
    // Cells count from 1: cell (3, 2) starts at pixel (28, 14).
    const QImage square =
        picture.copy((x - 1) * 14, (y - 1) * 14, 14, 14).convertToFormat(QImage::Format_RGB32);
    for (int index = 0; index < 5; ++index)
        if (square == ExpectedTile(index))
            return index;
    return -1;
}
