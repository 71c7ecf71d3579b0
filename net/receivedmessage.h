// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "net/numberfault.h"

// What a message from the peer asks of the game: the one reading of it, for the window and for
// whatever else plays received messages.
struct ReceivedMessage {
    enum class Kind {
        // An empty message asks for nothing.
        Nothing,
        NewGame,
        // Any text that begins with '{' but is not exactly the new-game text.
        Move,
        Chat,
    };

    Kind kind = Kind::Nothing;
    // The message as the player reads it, in the move list or the chat.
    QString text;
    // The move's cell, as the text names it; not checked against the board.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // For a move whose numbers cannot be read: why, and no cell.
    std::optional<NumberFault> fault;
};

// `bytes` is one whole message as it came, in the code page of the wire.
ReceivedMessage ReadReceivedMessage(const QByteArray& bytes);
