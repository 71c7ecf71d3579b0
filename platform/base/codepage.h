// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251, the code page of chat lines on the wire and in the chat log: one byte a character.
// A character the code page lacks becomes one '?', a surrogate pair or a lone surrogate too.
QByteArray ToCodePage(const QString& text);
QString FromCodePage(const QByteArray& bytes);
