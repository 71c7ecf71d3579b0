// SPDX-License-Identifier: MIT
// Draws the program's icon from the board tiles, so the menu entry, the window and the board
// always show the same cross and nought.
//
//   tavlinor_makeicon TILES_DIR SVG_FILE [SIZE PNG_OR_BMP_FILE]...

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

constexpr int TileSize = 14;
// One grid line on the left and top; the tiles bring their own on the right and bottom.
constexpr int IconUnits = 1 + 2 * TileSize;

struct Placement {
    const char* file;
    int column;
    int row;
};

// A corner of a board in play: two crosses, two noughts, the last move in red.
constexpr std::array<Placement, 4> Layout{{
    {"tile2_cross.xpm", 0, 0},
    {"tile1_nought.xpm", 1, 0},
    {"tile1_nought.xpm", 0, 1},
    {"tile4_cross_last.xpm", 1, 1},
}};

void complain(const QString& text) {
    std::fprintf(stderr, "tavlinor_makeicon: %s\n", qPrintable(text));
}

// One image pixel per icon unit.
std::optional<QImage> composeIcon(const QDir& tiles) {
    QImage icon(IconUnits, IconUnits, QImage::Format_RGB32);
    bool first = true;
    for (const Placement& place : Layout) {
        const QString path = tiles.filePath(QString::fromLatin1(place.file));
        const QImage tile = QImage(path).convertToFormat(QImage::Format_RGB32);
        if (tile.size() != QSize(TileSize, TileSize)) {
            complain(QStringLiteral("%1 is not a %2x%2 picture").arg(path).arg(TileSize));
            return std::nullopt;
        }
        if (first) {
            // The frame takes the colour of the tiles' own grid line.
            icon.fill(tile.pixel(TileSize - 1, TileSize - 1));
            first = false;
        }
        const int left = 1 + place.column * TileSize;
        const int top = 1 + place.row * TileSize;
        for (int y = 0; y < TileSize; ++y) {
            for (int x = 0; x < TileSize; ++x) {
                icon.setPixel(left + x, top + y, tile.pixel(x, y));
            }
        }
    }
    return icon;
}

// The most common colour fills the square; every other colour is one path of horizontal runs.
QString toSvg(const QImage& icon) {
    QMap<QRgb, int> counts;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            ++counts[icon.pixel(x, y)];
        }
    }
    QRgb base = counts.firstKey();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(base)) {
            base = it.key();
        }
    }

    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << icon.width() * 8
        << "\" height=\"" << icon.height() * 8 << "\" viewBox=\"0 0 " << icon.width() << ' '
        << icon.height() << "\">\n"
        << "  <title>Tavlinor</title>\n"
        << "  <rect width=\"" << icon.width() << "\" height=\"" << icon.height() << "\" fill=\""
        << QColor(base).name() << "\"/>\n";
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() == base) {
            continue;
        }
        out << "  <path fill=\"" << QColor(it.key()).name() << "\" d=\"";
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width();) {
                if (icon.pixel(x, y) != it.key()) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < icon.width() && icon.pixel(x, y) == it.key()) {
                    ++x;
                }
                out << 'M' << start << ' ' << y << 'h' << x - start << "v1h-" << x - start << 'z';
            }
        }
        out << "\"/>\n";
    }
    out << "</svg>\n";
    return svg;
}

// Blow the units up to crisp blocks first, then average down: small sizes stay legible and large
// ones keep square pixels.
QImage scaledIcon(const QImage& icon, int size) {
    const int factor = std::max(1, (4 * size + icon.width() - 1) / icon.width());
    const QImage blocks =
        icon.scaled(icon.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return blocks.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool writeText(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// In the format its name ends in: PNG for the desktop, BMP for the window, which Qt reads without
// libpng (the icon is opaque, so BMP holds the same pixels).
bool writeImage(const QString& path, const QImage& image) {
    QSaveFile file(path);
    const QByteArray format = QFileInfo(path).suffix().toLatin1().toUpper();
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.constData()) ||
        !file.commit()) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3 || args.size() % 2 == 0) {
        complain(QStringLiteral(
            "usage: tavlinor_makeicon TILES_DIR SVG_FILE [SIZE PNG_OR_BMP_FILE]..."));
        return 2;
    }

    const std::optional<QImage> icon = composeIcon(QDir(args.at(1)));
    if (!icon || !writeText(args.at(2), toSvg(*icon))) {
        return 1;
    }
    for (qsizetype i = 3; i + 1 < args.size(); i += 2) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            complain(QStringLiteral("bad icon size: %1").arg(args.at(i)));
            return 2;
        }
        if (!writeImage(args.at(i + 1), scaledIcon(*icon, size))) {
            return 1;
        }
    }
    return 0;
}
