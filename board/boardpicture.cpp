// SPDX-License-Identifier: MIT
#include "board/boardpicture.h"

#include "board/tileset.h"

#include <cstring>
#include <vector>

QRegion DrawBoard(const ShownBoard& board, const std::optional<ShownBoard>& shown,
                  const TileSet& tiles, QImage& picture) {
    constexpr int size = TileSet::TileSize;
    constexpr std::size_t rowBytes = size * sizeof(QRgb);
    // Both sides are RGB32, so a tile row is a plain copy; far cheaper than painter calls.
    uchar* const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    std::vector<QRect> drawn;
    QRect bounds;
    for (int x = 1; x <= BoardSize; ++x) {
        for (int y = 1; y <= BoardSize; ++y) {
            const int index = board.TileAt(x, y);
            if (shown && shown->TileAt(x, y) == index)
                continue;
            const QImage& tile = tiles.tile(index);
            uchar* dst = bits + (y - 1) * size * stride + (x - 1) * rowBytes;
            for (int row = 0; row < size; ++row, dst += stride)
                std::memcpy(dst, tile.constScanLine(row), rowBytes);
            drawn.emplace_back((x - 1) * size, (y - 1) * size, size, size);
            bounds |= drawn.back();
        }
    }
    // A move changes two cells; a new game, many, and one rectangle then flushes far quicker.
    if (drawn.size() > 4)
        return bounds;
    QRegion region;
    for (const QRect& cell : drawn)
        region += cell;
    return region;
}
