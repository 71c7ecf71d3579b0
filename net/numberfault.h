// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Why a move's number could not be read, and the digits it was read from: none, or more than an
// int32 holds. The window makes the sentence the player reads of it.
struct NumberFault {
    enum class Kind { NoDigits, TooLarge };

    Kind kind = Kind::NoDigits;
    QString digits;

    bool operator==(const NumberFault&) const = default;
};
