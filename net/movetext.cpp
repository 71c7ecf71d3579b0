// SPDX-License-Identifier: MIT
#include "net/movetext.h"

#include <limits>

namespace {

// Writes a move as text and reads its two numbers back. Both parsers gather digits into a string
// and leave it to DigitsToInt32 to give a value or a fault carrying those digits. They split at
// different commas, so {1,2,3} reads as 1 and 3.
MoveNumber DigitsToInt32(const QString& digits) {
    if (digits.isEmpty()) {
        return {0, NumberFault{NumberFault::Kind::NoDigits, digits}};
    }
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (const QChar c : digits) {
        // The value is at most 2147483647 before this step, so the result is at most 21474836479,
        // well within 64 bits.
        value = value * 10 + (c.unicode() - u'0');
        // Checked at every step so a long run of digits cannot overflow the accumulator.
        if (value > limit) {
            return {0, NumberFault{NumberFault::Kind::TooLarge, digits}};
        }
    }
    return {static_cast<std::int32_t>(value), std::nullopt};
}

} // namespace

QString MoveText(std::int32_t x, std::int32_t y) {
    return QStringLiteral("{%1,%2}").arg(x).arg(y);
}

MoveNumber ParseMoveX(std::int32_t start, const QString& text) {
    QString digits;
    // Position 1 is index 0; raising the start to 1 before subtracting keeps the index from going
    // negative.
    for (qsizetype i = qMax<qsizetype>(start, 1) - 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u',') {
            break;
        }
        if (IsAsciiDigit(c.unicode())) {
            digits.append(c);
        }
    }
    return DigitsToInt32(digits);
}

MoveNumber ParseMoveY(const QString& text) {
    QString digits;
    const qsizetype comma = text.lastIndexOf(u',');
    // Without a comma the digits stay empty, which comes back as NoDigits.
    if (comma >= 0) {
        for (qsizetype i = comma + 1; i < text.size(); ++i) {
            if (IsAsciiDigit(text.at(i).unicode())) {
                digits.append(text.at(i));
            }
        }
    }
    return DigitsToInt32(digits);
}
