// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <optional>

// A '{' with no '}' yet is held back at most this long before it is taken as it stands, so a
// peer cannot make us buffer without end.
inline constexpr qsizetype MaxWaitingBytes = 64;

// TCP keeps no message boundaries, so each connection keeps the bytes it has not handled yet and
// takes messages off their front with this, one at a time, in order.
// Takes the next whole message off the front of `pending` (removing its bytes), or returns
// std::nullopt (leaving `pending` as it is) when nothing can be taken yet.
// A message is "{new}", a move "{x,y}", anything else from '{' to the first '}', or a chat line.
// A chat line runs up to the next new-game or move text that ends what has come or is followed by
// another such text (or that may yet become one): `Guest: hi{3,4}` is a line and a move, while
// `x{3,4}: hi`, from a player named x{3,4}, is one line.
std::optional<QByteArray> TakeMessage(QByteArray& pending);
