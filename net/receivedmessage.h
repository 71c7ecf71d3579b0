#pragma once

#include <QString>

#include <cstdint>

// What a text from the peer asks of the game: the one reading of it, for the window and for
// whatever else plays received messages.
struct ReceivedMessage {
    enum class Kind {
        // An empty text asks for nothing.
        Nothing,
        NewGame,
        // Any text that begins with '{' but is not exactly the new-game text.
        Move,
        Chat,
    };

    Kind kind = Kind::Nothing;
    // The move's cell, as the text names it; not checked against the board.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // For a move whose numbers cannot be read: the conversion error, and no cell.
    QString error;
};

ReceivedMessage ReadReceivedText(const QString& text);
