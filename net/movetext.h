// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "net/numberfault.h"

// The new-game message, exactly these five bytes on the wire.
inline constexpr char NewGameText[] = "{new}";

// Only '0' to '9' write a move's numbers; other scripts' digits do not count.
constexpr bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// "{x,y}" in decimal, e.g. "{3,14}".
QString MoveText(std::int32_t x, std::int32_t y);

// A number read from a move's text, or why none could be.
struct MoveNumber {
    // 0 when there is a fault.
    std::int32_t value = 0;
    std::optional<NumberFault> fault;
};

// The digits from 1-based position `start` up to the first ',' (or the end), read as a decimal
// number; every other character is skipped. A start below 1 counts as 1.
// A fault when there are no digits or the number does not fit in an int32.
MoveNumber ParseMoveX(std::int32_t start, const QString& text);

// The digits after the last ',' up to the end, read as a decimal number; every other character
// is skipped. A fault when there is no comma, no digits or the number does not fit.
MoveNumber ParseMoveY(const QString& text);
