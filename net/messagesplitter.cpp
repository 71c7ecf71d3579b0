#include "net/messagesplitter.h"

#include <QByteArrayView>

namespace {

constexpr QByteArrayView NewGame("{new}");

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Index of the first non-digit at or after `from`.
qsizetype SkipDigits(QByteArrayView bytes, qsizetype from) {
    while (from < bytes.size() && IsAsciiDigit(bytes.at(from))) {
        ++from;
    }
    return from;
}

// Whether `bytes` begins with "{new}" or with a whole "{digits,digits}".
bool StartsWithToken(QByteArrayView bytes) {
    if (bytes.startsWith(NewGame)) {
        return true;
    }
    if (bytes.isEmpty() || bytes.at(0) != '{') {
        return false;
    }
    const qsizetype comma = SkipDigits(bytes, 1);
    if (comma == 1 || comma >= bytes.size() || bytes.at(comma) != ',') {
        return false;
    }
    const qsizetype close = SkipDigits(bytes, comma + 1);
    return close > comma + 1 && close < bytes.size() && bytes.at(close) == '}';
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
    // A chat line never waits: it ends where a message that is, or may yet be, a token begins.
    for (qsizetype open = bytes.indexOf('{', 1); open >= 0; open = bytes.indexOf('{', open + 1)) {
        const QByteArrayView tail = bytes.sliced(open);
        if (StartsWithToken(tail) || CouldBecomeToken(tail)) {
            return TakeFront(pending, open);
        }
    }
    return TakeFront(pending, pending.size());
}
