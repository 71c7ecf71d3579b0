// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

// An error that ends the handler it is raised in; the message is shown to the player as it stands.
class Error : public std::exception {
public:
    explicit Error(QString message)
        : message_(std::move(message))
        , utf8_(message_.toUtf8()) {}

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};
