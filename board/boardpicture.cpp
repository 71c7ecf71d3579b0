#include "board/boardpicture.h"

#include "board/pole.h"
#include "board/tileset.h"

#include <cstring>

void DrawBoard(const pole& board, const TileSet& tiles, QImage& picture) {
    constexpr int size = TileSet::TileSize;
    constexpr std::size_t rowBytes = size * sizeof(QRgb);
    // Both sides are RGB32, so a tile row is a plain copy; far cheaper than 625 painter calls.
    uchar* const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    for (int x = 1; x <= BoardSize; ++x) {
        for (int y = 1; y <= BoardSize; ++y) {
            const bool last = x == board.LastX && y == board.LastY;
            const QImage& tile = tiles.tile(board.CellAt(x, y) + (last ? 2 : 0));
            uchar* dst = bits + (y - 1) * size * stride + (x - 1) * rowBytes;
            for (int row = 0; row < size; ++row, dst += stride)
                std::memcpy(dst, tile.constScanLine(row), rowBytes);
        }
    }
}
