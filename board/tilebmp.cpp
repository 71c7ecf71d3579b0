// SPDX-License-Identifier: MIT
// Copies the board tiles' pixel maps into BMPs at build time, which the program reads without
// Qt's XPM parser: its sscanf would map pages of the C library at every start.
//
//   tavlinor_tilebmp [XPM_FILE BMP_FILE]...

#include <QImage>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: tavlinor_tilebmp [XPM_FILE BMP_FILE]...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const QImage tile(QString::fromLocal8Bit(argv[i]), "XPM");
        // The tiles are opaque: a 24-bit BMP holds every pixel as it is.
        if (tile.isNull() || tile.hasAlphaChannel() ||
            !tile.convertToFormat(QImage::Format_RGB32)
                 .save(QString::fromLocal8Bit(argv[i + 1]), "BMP")) {
            std::fprintf(stderr, "tavlinor_tilebmp: cannot turn %s into %s\n", argv[i],
                         argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
