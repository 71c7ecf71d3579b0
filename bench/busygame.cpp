/*
 * Builds one fixed full board: a formula gives each cell its mark, the cells are sorted by mark
 * and interleaved into an order of play, and that order is replayed on an empty pole.
 */
#include "bench/busygame.h"

Mark BusyMark(int x, int y) {
    // Period 4 along rows and both diagonals and 2 down columns: runs of two at most.
    return (x + 2 * y) % 4 >= 2 ? Cross : Nought;
}

std::vector<QPoint> BusyGame() {
    std::vector<QPoint> crosses;
    std::vector<QPoint> noughts;
    for (int y = 1; y <= BoardSize; ++y)
        for (int x = 1; x <= BoardSize; ++x)
            (BusyMark(x, y) == Cross ? crosses : noughts).push_back(QPoint(x, y));
    std::vector<QPoint> game;
    for (std::size_t i = 0; i < crosses.size(); ++i) {
        game.push_back(crosses[i]);
        // On a board of 25 by 25 the formula gives 313 crosses and 312 noughts, so the last cross
        // has no nought to follow it.
        if (i < noughts.size())
            game.push_back(noughts[i]);
    }
    return game;
}

pole BusyBoard() {
    pole board;
    board.Clear();
    for (const QPoint cell : BusyGame())
        board.PlaceMark(cell.x(), cell.y());
    return board;
}
