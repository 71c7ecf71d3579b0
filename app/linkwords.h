// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>

#include <utility>

#include "link/linkstate.h"
#include "platform/base/error.h"
#include "platform/sockets/socketfailure.h"

// Every sentence the player reads about the link and its sockets, made from the values the
// layers below report.
class LinkWords {
    Q_DECLARE_TR_FUNCTIONS(LinkWords)

public:
    // The status bar.
    static QString Status(const LinkState& state);
    // The chat's line for the player's own call failing.
    static QString CallFailed(const QString& host);
    // A failure of an accepted connection, told in the chat for the partner's, else in a box.
    static QString AsyncFailure(int errorNumber);
    // A call into the socket layer that failed.
    static QString Failure(const SocketFailure& failure);
    // "LocalIP" found no address of this computer's own name.
    static QString NoLocalAddress(int errorNumber, const QString& description);
};

// Runs `call`; a socket call that fails in it ends the handler with the failure's sentence.
template <typename Call> void Spoken(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const SocketFailure& failure) {
        throw Error(LinkWords::Failure(failure));
    }
}
