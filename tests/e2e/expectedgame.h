// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>

#include "support/tilemaps.h"

// What a board should show after the moves a test has made, kept by the test itself: marks
// alternate from a cross, taken and off-board cells are refused, and nothing goes on a board
// that holds five in a row.
class ExpectedGame {
public:
    void clear() { *this = ExpectedGame(); }

    bool place(int x, int y) {
        if (x < 1 || x > 25 || y < 1 || y > 25 || cells_[x - 1][y - 1] != 0 || decided())
            return false;
        ++count_;
        cells_[x - 1][y - 1] = count_ % 2 == 1 ? 2 : 1;
        lastX_ = x;
        lastY_ = y;
        return true;
    }

    bool decided() const {
        for (int x = 1; x <= 25; ++x)
            for (int y = 1; y <= 25; ++y)
                for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}})
                    if (fiveFrom(x, y, dx, dy))
                        return true;
        return false;
    }

    int count() const { return count_; }

    // Empty when `board`, a 350 x 350 picture, shows exactly this game; cells that reach into
    // `hidden` (covered on screen by something else) are not looked at.
    QString differenceFrom(const QImage& board, const QList<QRect>& hidden = {}) const {
        if (board.size() != QSize(350, 350))
            return QStringLiteral("no board picture to compare");
        QStringList wrong;
        for (int x = 1; x <= 25; ++x)
            for (int y = 1; y <= 25; ++y) {
                const QRect cell(14 * (x - 1), 14 * (y - 1), 14, 14);
                if (std::any_of(hidden.begin(), hidden.end(),
                                [&](const QRect& area) { return area.intersects(cell); }))
                    continue;
                const int expected = cells_[x - 1][y - 1] + (x == lastX_ && y == lastY_ ? 2 : 0);
                const int shown = TileAt(board, x, y);
                if (shown != expected)
                    wrong.append(QStringLiteral("%1/%2 shows %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shown)
                                     .arg(expected));
            }
        if (wrong.isEmpty())
            return {};
        return QStringLiteral("%1 cells differ: %2")
            .arg(wrong.size())
            .arg(wrong.mid(0, 6).join(QStringLiteral("; ")));
    }

    // The whole picture the program should show.
    QImage picture() const { return ExpectedBoard(cells_, lastX_, lastY_); }

private:
    bool fiveFrom(int x, int y, int dx, int dy) const {
        const int mark = cells_[x - 1][y - 1];
        if (mark == 0)
            return false;
        for (int step = 1; step < 5; ++step) {
            const int cx = x + dx * step;
            const int cy = y + dy * step;
            if (cx < 1 || cx > 25 || cy < 1 || cy > 25 || cells_[cx - 1][cy - 1] != mark)
                return false;
        }
        return true;
    }

    std::array<std::array<int, 25>, 25> cells_{};
    int count_ = 0;
    int lastX_ = 0;
    int lastY_ = 0;
};
