// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include <array>

// The five 14 x 14 board tiles: empty, nought, cross, and the last move's nought and cross in red.
class TileSet {
public:
    static constexpr int TileSize = 14;
    static constexpr int Count = 5;

    TileSet();

    const QImage& tile(int index) const { return tiles_[index]; }

private:
    std::array<QImage, Count> tiles_;
};
