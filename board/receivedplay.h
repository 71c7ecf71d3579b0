// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "net/numberfault.h"

// What a received message did to the game.
struct ReceivedPlay {
    enum class Kind {
        // Chat, or nothing: the game is not the message's business.
        Untouched,
        // A new game: the board is empty.
        Cleared,
        // The move's mark is on the board at x, y.
        Placed,
        // The board would not take the move at x, y (off the board, a taken cell, a five already
        // there) and is as it was.
        Refused,
        // The move's numbers could not be read; the game is as it was.
        Unreadable,
    };

    Kind kind = Kind::Untouched;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // After a move, placed or refused: who has five in a row, as pole::FindWinner tells it.
    std::int32_t winner = 0;
    // For Unreadable: why.
    std::optional<NumberFault> fault;
};
