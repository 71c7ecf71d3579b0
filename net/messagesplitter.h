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
// A message is "{new}", a move "{x,y}", anything else from '{' to the first '}', or a chat line
// running up to the next '{' that starts (or may yet start) a new-game or move message.
std::optional<QByteArray> TakeMessage(QByteArray& pending);
