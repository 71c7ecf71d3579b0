// SPDX-License-Identifier: MIT
#include "net/receivedmessage.h"

#include "net/movetext.h"
#include "platform/base/codepage.h"

// Decodes the bytes first, then picks the kind from the decoded text alone. Both numbers of a move
// are parsed before either is stored, so a fault in one leaves x and y at 0.
ReceivedMessage ReadReceivedMessage(const QByteArray& bytes) {
    ReceivedMessage message;
    message.text = FromCodePage(bytes);
    const QString& text = message.text;
    if (text.isEmpty())
        return message;
    // Tested before the '{' branch, which the new-game text would also enter and fail in for want
    // of digits.
    if (text == QLatin1String(NewGameText)) {
        message.kind = ReceivedMessage::Kind::NewGame;
    } else if (text.startsWith(u'{')) {
        message.kind = ReceivedMessage::Kind::Move;
        const MoveNumber x = ParseMoveX(1, text);
        const MoveNumber y = ParseMoveY(text);
        // x first: its fault is the one told when both fail.
        message.fault = x.fault ? x.fault : y.fault;
        if (!message.fault) {
            message.x = x.value;
            message.y = y.value;
        }
    } else {
        message.kind = ReceivedMessage::Kind::Chat;
    }
    return message;
}
