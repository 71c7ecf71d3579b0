// SPDX-License-Identifier: MIT
#include "board/tileset.h"

#include "platform/base/imagefile.h"

// Loads the tiles in the order TileAt() numbers them, as RGB32 because DrawBoard() copies their
// rows as raw four-byte pixels.
TileSet::TileSet() {
    static constexpr const char* files[Count] = {
        ":/tiles/tile0_empty.xpm",       ":/tiles/tile1_nought.xpm",     ":/tiles/tile2_cross.xpm",
        ":/tiles/tile3_nought_last.xpm", ":/tiles/tile4_cross_last.xpm",
    };
    for (int i = 0; i < Count; ++i)
        tiles_[i] =
            ReadImage(QString::fromLatin1(files[i]), "xpm").convertToFormat(QImage::Format_RGB32);
}
