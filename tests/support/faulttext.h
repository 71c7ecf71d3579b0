// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

#include "net/numberfault.h"

// A move number's fault written out, for readable comparisons; empty when there is none.
inline QString FaultText(const std::optional<NumberFault>& fault) {
    if (!fault)
        return QString();
    return (fault->kind == NumberFault::Kind::NoDigits ? QStringLiteral("no digits '%1'")
                                                       : QStringLiteral("too large '%1'"))
        .arg(fault->digits);
}

// The fault of digits that make no int32: none at all, or too many.
inline QString NotAnInteger(const QString& digits) {
    return FaultText(NumberFault{
        digits.isEmpty() ? NumberFault::Kind::NoDigits : NumberFault::Kind::TooLarge, digits});
}
