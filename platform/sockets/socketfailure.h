// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A call into the socket layer that failed, as values: the errno and the name of the call
// ("bind", "send"), no name when no socket could be made at all. It ends the handler it is
// thrown in; the window says what it means.
class SocketFailure : public std::exception {
public:
    SocketFailure(int number, QString api);

    int number() const noexcept { return number_; }
    // Empty when no socket could be made.
    const QString& api() const noexcept { return api_; }
    // For the log, never for the player.
    const char* what() const noexcept override { return what_.constData(); }

private:
    int number_;
    QString api_;
    QByteArray what_;
};
