// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

// The board tiles as a player sees them, drawn from their pixel maps independently of the
// program's resources: 0 empty, 1 nought, 2 cross, 3 and 4 the same in red.
QImage ExpectedTile(int index);

// The whole 350 x 350 board for cells given as a 25 x 25 array [x-1][y-1] of marks.
template <typename Cells> QImage ExpectedBoard(const Cells& cells, int lastX, int lastY) {
    QImage board(350, 350, QImage::Format_RGB32);
    for (int x = 1; x <= 25; ++x)
        for (int y = 1; y <= 25; ++y) {
            const int index = cells[x - 1][y - 1] + (x == lastX && y == lastY ? 2 : 0);
            const QImage tile = ExpectedTile(index);
            for (int py = 0; py < 14; ++py)
                for (int px = 0; px < 14; ++px)
                    board.setPixel((x - 1) * 14 + px, (y - 1) * 14 + py, tile.pixel(px, py));
        }
    return board;
}

// Which tile the 14 x 14 square of cell (x, y) of a picture shows, or -1 when it is none.
int TileAt(const QImage& picture, int x, int y);
