// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QList>

#include <utility>

// The rows of a picture holding dark pixels, as runs: where each line of text lies.
inline QList<std::pair<int, int>> TextBands(const QImage& image) {
    QList<std::pair<int, int>> bands;
    // The frame is no text.
    for (int y = 3; y < image.height() - 3; ++y) {
        bool dark = false;
        for (int x = 3; x < image.width() - 20 && !dark; ++x)
            dark = qGray(image.pixel(x, y)) < 100;
        if (!dark)
            continue;
        if (!bands.isEmpty() && bands.last().second == y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    return bands;
}
