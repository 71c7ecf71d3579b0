// SPDX-License-Identifier: MIT
#include "net/receivedplay.h"

#include "board/pole.h"

// Applies an already read message to the board and returns what came of it, with the winner after
// a move.
ReceivedPlay PlayReceivedMessage(pole& board, const ReceivedMessage& message) {
    ReceivedPlay play;
    switch (message.kind) {
    case ReceivedMessage::Kind::Nothing:
    case ReceivedMessage::Kind::Chat:
        break;
    case ReceivedMessage::Kind::NewGame:
        board.Clear();
        play.kind = ReceivedPlay::Kind::Cleared;
        break;
    case ReceivedMessage::Kind::Move:
        // Tested before the cell is used: a failed move keeps x and y at 0, which would be played
        // as cell 0,0.
        if (message.error) {
            play.kind = ReceivedPlay::Kind::Failed;
            play.error = message.error;
            break;
        }
        play.kind = board.PlaceMark(message.x, message.y) ? ReceivedPlay::Kind::Placed
                                                          : ReceivedPlay::Kind::Refused;
        play.x = message.x;
        play.y = message.y;
        // Asked after PlaceMark, so a mark just placed counts.
        play.winner = board.FindWinner();
        break;
    }
    return play;
}
