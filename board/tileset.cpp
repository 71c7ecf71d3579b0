// SPDX-License-Identifier: MIT
#include "board/tileset.h"

#include "platform/base/imagefile.h"

// Loads the tiles from the program's resources in index order and converts them to 32-bit RGB
// once, so tile() only hands out a reference.
TileSet::TileSet() {
    static constexpr const char* files[Count] = {
        ":/tiles/tile0_empty.bmp",       ":/tiles/tile1_nought.bmp",     ":/tiles/tile2_cross.bmp",
        ":/tiles/tile3_nought_last.bmp", ":/tiles/tile4_cross_last.bmp",
    };
    for (int i = 0; i < Count; ++i)
        tiles_[i] =
            ReadImage(QString::fromLatin1(files[i]), "bmp").convertToFormat(QImage::Format_RGB32);
}
