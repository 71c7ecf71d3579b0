// SPDX-License-Identifier: MIT
#include "platform/sockets/socketfailure.h"

#include <utility>

// Builds the log text once, from number_ and api_, which are declared before what_ and so are set
// first.
SocketFailure::SocketFailure(int number, QString api)
    : number_(number)
    , api_(std::move(api))
    , what_(QStringLiteral("socket call '%1' failed: errno %2")
                .arg(api_.isEmpty() ? QStringLiteral("socket") : api_)
                .arg(number_)
                .toLatin1()) {}
