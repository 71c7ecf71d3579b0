// SPDX-License-Identifier: MIT
#include "board/game.h"

#include "net/receivedmessage.h"

Game::Game(QObject* parent)
    : QObject(parent) {
    board_.Clear();
}

Turn Game::turn() const {
    if (winner_ != 0)
        return Turn::Decided;
    return takesPress_ ? Turn::Ours : Turn::Peers;
}

Mark Game::nextMark() const {
    return board_.CurrentMark == Cross ? Nought : Cross;
}

void Game::NewGame() {
    board_.Clear();
    winner_ = 0;
    takesPress_ = true;
    emit moveCountChanged(board_.MoveCount);
    emit turnChanged(turn());
}

bool Game::Place(std::int32_t x, std::int32_t y) {
    if (!PlaceUntold(x, y))
        return false;
    emit moveCountChanged(board_.MoveCount);
    return true;
}

bool Game::PlaceUntold(std::int32_t x, std::int32_t y) {
    // The five is looked for once a move, after it: before it, it is the one kept.
    if (!board_.PlaceMark(x, y, winner_))
        return false;
    winner_ = board_.FindWinner();
    return true;
}

bool Game::PlayLocal(std::int32_t x, std::int32_t y, const std::function<void()>& sendMove) {
    if (!takesPress_)
        return false;
    if (winner_ != 0)
        emit won(winner_);
    // The box that told of the five ran the event loop: a new game may have come meanwhile, and
    // then the press is a move in it.
    if (!takesPress_ || !PlaceUntold(x, y))
        return false;
    takesPress_ = false;
    // The move goes out before the window is told anything: the peer waits for none of our
    // labels, pointers or tips. Told whether or not the send went, as the mark is placed.
    try {
        if (sendMove)
            sendMove();
    } catch (...) {
        TellMove();
        throw;
    }
    TellMove();
    if (winner_ != 0)
        emit won(winner_);
    return true;
}

void Game::TellMove() {
    emit moveCountChanged(board_.MoveCount);
    emit turnChanged(turn());
}

ReceivedPlay Game::PlayReceived(const ReceivedMessage& message) {
    ReceivedPlay play;
    switch (message.kind) {
    case ReceivedMessage::Kind::Nothing:
    case ReceivedMessage::Kind::Chat:
        break;
    case ReceivedMessage::Kind::NewGame:
        NewGame();
        play.kind = ReceivedPlay::Kind::Cleared;
        break;
    case ReceivedMessage::Kind::Move:
        if (message.fault) {
            play.kind = ReceivedPlay::Kind::Unreadable;
            play.fault = message.fault;
            break;
        }
        play.kind =
            Place(message.x, message.y) ? ReceivedPlay::Kind::Placed : ReceivedPlay::Kind::Refused;
        play.x = message.x;
        play.y = message.y;
        play.winner = winner_;
        if (winner_ != 0)
            emit won(winner_);
        takesPress_ = true;
        emit turnChanged(turn());
        break;
    }
    return play;
}
