// SPDX-License-Identifier: MIT
#include "support/outcomename.h"

// Turns a port answer's outcome into fixed English text; NoAnswer breaks out of the switch to the
// final return, which also serves a value outside the listed cases, so no call ends without a
// string.
QString OutcomeName(PortAnswer::Outcome outcome) {
    using Outcome = PortAnswer::Outcome;
    switch (outcome) {
    case Outcome::Forwarded:
        return QStringLiteral("forwarded");
    case Outcome::PortTaken:
        return QStringLiteral("port taken");
    case Outcome::NotAllowed:
        return QStringLiteral("not allowed");
    case Outcome::NoInternetAddress:
        return QStringLiteral("no internet address");
    case Outcome::NotPublic:
        return QStringLiteral("not public");
    case Outcome::NoAnswer:
        break;
    }
    return QStringLiteral("no answer");
}
