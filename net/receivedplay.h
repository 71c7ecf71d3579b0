// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "net/receivedmessage.h"
#include "platform/base/error.h"

class pole;

// What a received message did to the board.
struct ReceivedPlay {
    enum class Kind {
        // Chat, or nothing: the board is not the message's business.
        Untouched,
        // A new game: the board is empty.
        Cleared,
        // The move's mark is on the board at x, y.
        Placed,
        // The board would not take the move at x, y (off the board, a taken cell, a five already
        // there) and is as it was.
        Refused,
        // The move's numbers could not be read; the board is as it was.
        Failed,
    };

    Kind kind = Kind::Untouched;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // After a move, placed or refused: who has five in a row, as pole::FindWinner tells it.
    std::int32_t winner = 0;
    // For Failed: what the player is told.
    std::optional<Error> error;
};

// The board's part in handling a received message.
ReceivedPlay PlayReceivedMessage(pole& board, const ReceivedMessage& message);
