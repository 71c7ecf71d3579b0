#pragma once

#include <QString>

#include <optional>

class TForm1;

// Medians in microseconds of the work one window does on its own, with no socket in between.
struct BoardFigures {
    // A move message through the path a connection's read event takes: split off the unhandled
    // bytes, parsed, placed, checked for a winner and repainted.
    std::optional<double> receiveMove;
    // The same with the event-loop turn after it, which paints what the move left marked dirty,
    // until the X server has shown it all.
    std::optional<double> receiveMoveWithLoopTurn;
    // A chat line the same way.
    std::optional<double> receiveChatLine;
    double imageCopy = 0.0;
    double findWinner = 0.0;
    // PaintBoard until the X server has shown it, after a move and after a new game.
    double paintMove = 0.0;
    double paintNewGame = 0.0;
    QString note;
};

// `window` must be shown, so that its repaints really paint.
BoardFigures MeasureBoard(TForm1& window, int games);

// Medians in microseconds from the floor program (floor.cpp), started afresh.
struct FloorFigures {
    std::optional<double> cell;
    std::optional<double> line;
    // One cell and one line: what a received move cannot cost less than.
    std::optional<double> both;
    QString note;
};

FloorFigures MeasureFloor(const QString& program);
