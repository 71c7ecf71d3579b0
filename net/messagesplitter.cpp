// SPDX-License-Identifier: MIT
#include "net/messagesplitter.h"

#include "net/movetext.h"

#include <QByteArrayView>

namespace {

// Sized by hand: a sanitizer build cannot search the array for its end at compile time.
constexpr QByteArrayView NewGame(NewGameText, sizeof(NewGameText) - 1);

// Index of the first non-digit at or after `from`.
qsizetype SkipDigits(QByteArrayView bytes, qsizetype from) {
    while (from < bytes.size() && IsAsciiDigit(bytes.at(from))) {
        ++from;
    }
    return from;
}

// The length of the "{new}" or whole "{digits,digits}" that `bytes` begins with; 0 when none.
qsizetype TokenLength(QByteArrayView bytes) {
    if (bytes.startsWith(NewGame)) {
        return NewGame.size();
    }
    if (bytes.isEmpty() || bytes.at(0) != '{') {
        return 0;
    }
    const qsizetype comma = SkipDigits(bytes, 1);
    if (comma == 1 || comma >= bytes.size() || bytes.at(comma) != ',') {
        return 0;
    }
    const qsizetype close = SkipDigits(bytes, comma + 1);
    return close > comma + 1 && close < bytes.size() && bytes.at(close) == '}' ? close + 1 : 0;
}

// Whether `bytes` is a proper beginning of "{new}" or of a move, short enough to wait for.
bool CouldBecomeToken(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() > MaxWaitingBytes || bytes.at(0) != '{') {
        return false;
    }
    if (bytes.size() < NewGame.size() && NewGame.startsWith(bytes)) {
        return true;
    }
    const qsizetype afterX = SkipDigits(bytes, 1);
    if (afterX == bytes.size()) {
        return true;
    }
    // The comma must follow at least one digit of x, and only digits of y may come after it.
    return afterX > 1 && bytes.at(afterX) == ',' && SkipDigits(bytes, afterX + 1) == bytes.size();
}

// Whether what follows a token inside chat text shows the token to be a message of its own: the
// end of the read, or another token that is or may yet be whole.
bool BeginsNextMessage(QByteArrayView after) {
    return after.isEmpty() || TokenLength(after) > 0 || CouldBecomeToken(after);
}

QByteArray TakeFront(QByteArray& pending, qsizetype length) {
    QByteArray message = pending.left(length);
    pending.remove(0, length);
    return message;
}

} // namespace

std::optional<QByteArray> TakeMessage(QByteArray& pending) {
    if (pending.isEmpty()) {
        return std::nullopt;
    }
    const QByteArrayView bytes(pending);
    if (bytes.at(0) == '{') {
        const qsizetype close = bytes.indexOf('}');
        if (close >= 0) {
            return TakeFront(pending, close + 1);
        }
        if (CouldBecomeToken(bytes)) {
            return std::nullopt;
        }
        return TakeFront(pending, pending.size());
    }
    // A chat line never waits: it ends where a token begins that ends the read or is followed by
    // another, or where one may yet begin. A token with chat text after it is part of the line: a
    // player's name may hold one, and a chat line, a move and more chat are seldom read at once.
    for (qsizetype open = bytes.indexOf('{', 1); open >= 0; open = bytes.indexOf('{', open + 1)) {
        const QByteArrayView tail = bytes.sliced(open);
        const qsizetype token = TokenLength(tail);
        if (token == 0 ? CouldBecomeToken(tail) : BeginsNextMessage(tail.sliced(token))) {
            return TakeFront(pending, open);
        }
    }
    return TakeFront(pending, pending.size());
}
