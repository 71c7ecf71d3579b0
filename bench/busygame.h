#pragma once

#include <QPoint>

#include <vector>

#include "board/pole.h"

// A board filled to the last cell with no five in a row anywhere, so that nothing ends a game
// early and every scan for a winner runs in full.
Mark BusyMark(int x, int y);

// Every cell of that board in an order of play: crosses and noughts take turns, a cross first.
std::vector<QPoint> BusyGame();

// The board after the whole busy game, its last move in place.
pole BusyBoard();
