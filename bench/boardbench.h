#pragma once

#include <QString>

#include <optional>

class TForm1;

// Medians in microseconds of the work one window does on its own, with no socket in between.
struct BoardFigures {
    // A move message through the path a connection's read event takes: split off the unhandled
    // bytes, parsed, placed, checked for a winner and repainted.
    std::optional<double> receiveMove;
    // The same with the event-loop turn after it, which paints what the move left marked dirty.
    std::optional<double> receiveMoveWithLoopTurn;
    double imageCopy = 0.0;
    double findWinner = 0.0;
    double paintBoard = 0.0;
    QString note;
};

// `window` must be shown, so that its repaints really paint.
BoardFigures MeasureBoard(TForm1& window, int games);
