#include "net/receivedmessage.h"

#include "net/movetext.h"
#include "platform/base/error.h"

ReceivedMessage ReadReceivedText(const QString& text) {
    ReceivedMessage message;
    if (text.isEmpty())
        return message;
    if (text == QLatin1String(NewGameText)) {
        message.kind = ReceivedMessage::Kind::NewGame;
    } else if (text.startsWith(u'{')) {
        message.kind = ReceivedMessage::Kind::Move;
        try {
            // x first: its error is the one shown when both fail.
            message.x = ParseMoveX(1, text);
            message.y = ParseMoveY(text);
        } catch (const Error& e) {
            message.x = message.y = 0;
            message.error = e.message();
        }
    } else {
        message.kind = ReceivedMessage::Kind::Chat;
    }
    return message;
}
