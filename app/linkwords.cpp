// SPDX-License-Identifier: MIT
#include "app/linkwords.h"

#include <cstring>

QString LinkWords::Status(const LinkState& state) {
    switch (state.shown) {
    case LinkState::Shown::Nothing:
        break;
    case LinkState::Shown::Listening:
        return tr("Listening...");
    case LinkState::Shown::Connected:
    case LinkState::Shown::Called:
        return tr("Connected to: ") + state.peer;
    }
    // Nothing ends here, as a null string.
    return {};
}

QString LinkWords::CallFailed(const QString& host) {
    return tr("Error connecting to : ") + host;
}

QString LinkWords::AsyncFailure(int errorNumber) {
    return tr("Asynchronous socket error %1").arg(errorNumber);
}

QString LinkWords::Failure(const SocketFailure& failure) {
    // An empty API name alone picks this sentence; the failure's number is then not told.
    if (failure.api().isEmpty())
        return tr("Can't create new socket");
    // One arg call fills all three places in a single pass, so a "%2" inside the system's error
    // text would stay as it is. The number is read as an errno value.
    return tr("Windows socket error: %1 (%2), on API '%3'")
        .arg(QString::fromLocal8Bit(std::strerror(failure.number())),
             QString::number(failure.number()), failure.api());
}

QString LinkWords::NoLocalAddress(int errorNumber, const QString& description) {
    // Also filled in one pass, which needs the number as a string.
    return tr("Socket Error # %1\n%2").arg(QString::number(errorNumber), description);
}
