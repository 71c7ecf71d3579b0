#pragma once

#include <QString>

#include <cstdint>

// The new-game message, exactly these five bytes on the wire.
inline constexpr char NewGameText[] = "{new}";

// "{x,y}" in decimal, e.g. "{3,14}".
QString MoveText(std::int32_t x, std::int32_t y);

// The digits from 1-based position `start` up to the first ',' (or the end), read as a decimal
// number; every other character is skipped. A start below 1 counts as 1.
// Throws Error when there are no digits or the number does not fit in an int32.
std::int32_t ParseMoveX(std::int32_t start, const QString& text);

// The digits after the last ',' up to the end, read as a decimal number; every other character
// is skipped. Throws Error when there is no comma, no digits or the number does not fit.
std::int32_t ParseMoveY(const QString& text);
