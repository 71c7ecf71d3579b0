// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

#include "board/pole.h"
#include "board/receivedplay.h"
#include "board/turn.h"

struct ReceivedMessage;

// The game on this computer: the board, kept in step with the peer's copy by the moves both
// sides make, and whose turn it is here. It tells what changed by signals, in the order the
// window shows it, and knows nothing of the window.
class Game : public QObject {
    Q_OBJECT

public:
    explicit Game(QObject* parent = nullptr);

    const pole& board() const { return board_; }
    Turn turn() const;
    // Whether the board takes a press. Closed only by a local move that placed a mark; opened by
    // a new game and by every readable move of the peer's, a refused one too. So on a decided
    // board the loser's stays open, a press there telling of the five again.
    bool takesPress() const { return takesPress_; }
    // The mark the next move places.
    Mark nextMark() const;
    // Who has five in a row, as pole::FindWinner tells it: found once for each placed mark.
    std::int32_t winner() const { return winner_; }

    // Started here or by the peer: the board empty, a cross next, and the board takes a press.
    void NewGame();
    // The local player's move at x, y: refused, with nothing changed, while the board takes no
    // press, off the board, on a taken cell or in a decided game, which tells of its five again
    // first. Once the mark is placed, `sendMove` runs (the move goes out there, before the
    // window hears of it and before any box can hold it back), then the count and the turn are
    // told (also when `sendMove` raises an error, which ends the move with the five untold),
    // then the five, if the move made one.
    bool PlayLocal(std::int32_t x, std::int32_t y, const std::function<void()>& sendMove = {});
    // What a message from the peer asks: a new game, or a move, placed or refused, whose five is
    // told before the turn, so that the board opens only once the box that tells of it is closed.
    // Chat and nothing leave the game untouched; a move whose numbers cannot be read changes
    // nothing and comes back with its fault.
    ReceivedPlay PlayReceived(const ReceivedMessage& message);

signals:
    // The count of marks on the board, the new mark already there; 0 for a new game.
    void moveCountChanged(std::int32_t count);
    // Told after a new game, a placed local move and every readable move of the peer's.
    void turnChanged(Turn turn);
    // Who has five in a row: told when a move makes it, and again for every move tried on the
    // decided board.
    void won(std::int32_t winner);

private:
    // Places the next mark and finds the five; false, with nothing changed, in a decided game or
    // where the board refuses the cell. Place tells the new count; PlaceUntold leaves it to
    // TellMove, which tells the count and the turn.
    bool Place(std::int32_t x, std::int32_t y);
    bool PlaceUntold(std::int32_t x, std::int32_t y);
    void TellMove();

    pole board_;
    std::int32_t winner_ = 0;
    bool takesPress_ = true;
};
