// SPDX-License-Identifier: MIT
// New game, local and received moves, and the resend of the last move: the handlers hand them to
// the game, and the window shows what the game tells.
#include "app/unit1.h"

#include <QApplication>

#include "board/boardpicture.h"
#include "net/movetext.h"
#include "net/receivedmessage.h"
#include "platform/base/error.h"
#include "ui_unit1.h"

void TForm1::ConnectGame() {
    connect(&game, &Game::moveCountChanged, this,
            [this](std::int32_t count) { ShowMoveCount(count); });
    connect(&game, &Game::turnChanged, this, [this](Turn turn) { ShowTurn(turn); });
    // The five is drawn before the box tells of it.
    connect(&game, &Game::won, this, [this](std::int32_t winner) {
        PaintBoard();
        AnnounceWinner(winner);
    });
}

void TForm1::Button1Click() {
    game.NewGame();
    PaintBoard();
    ui->RichEdit1->clearLines();
    const QString newGame = QString::fromLatin1(NewGameText);
    SendToPeer(newGame);
    ui->RichEdit1->appendLine(newGame);
}

void TForm1::Image1MouseDown(int X, int Y) {
    Image1CellChosen(CellOfPixel(X), CellOfPixel(Y));
}

void TForm1::Image1CellChosen(std::int32_t x, std::int32_t y) {
    // Sent before it is painted, so that the peer does not wait for our repaint, and before the
    // winner's box, which would otherwise hold the move back from the loser for as long as it
    // stays open. The mark shows whether or not the send went; the line goes to the screen in
    // the same paint as the mark.
    game.PlayLocal(x, y, [this, x, y] {
        const QString move = MoveText(x, y);
        try {
            SendToPeer(move);
        } catch (...) {
            PaintBoard();
            throw;
        }
        ui->RichEdit1->appendLine(move);
        PaintBoard();
    });
}

void TForm1::Button16Click() {
    SendToPeer(MoveText(Board.LastX, Board.LastY));
}

void TForm1::HandleReceivedMessage(const QByteArray& bytes) {
    const ReceivedMessage message = ReadReceivedMessage(bytes);
    if (message.kind == ReceivedMessage::Kind::Nothing)
        return;
    // A player busy in another window learns that the peer has done something: the desktop
    // marks this window until they come back to it.
    if (!isActiveWindow())
        QApplication::alert(this);
    switch (message.kind) {
    case ReceivedMessage::Kind::Nothing:
        return;
    case ReceivedMessage::Kind::Chat:
        ui->memo1->appendLine(message.text);
        return;
    case ReceivedMessage::Kind::NewGame:
        ui->RichEdit1->clearLines();
        break;
    case ReceivedMessage::Kind::Move:
        break;
    }
    // Listed even when it cannot be read, so that the player sees what the error is about.
    ui->RichEdit1->appendLine(message.text);
    // The loser sees the five the box tells of; the board opens for our answer once it closes.
    const ReceivedPlay play = game.PlayReceived(message);
    if (play.fault)
        throw Error(tr("'%1' is not a valid integer value").arg(play.fault->digits));
    PaintBoard();
}

void TForm1::ShowMoveCount(std::int32_t count) {
    // A new game shows no count at all, not 0.
    if (count == 0) {
        ui->Label6->clear();
        return;
    }
    // Laying the label out again costs more than the rest of a move; only a new digit needs it.
    const QString text = QString::number(count);
    const bool wider = text.size() != ui->Label6->text().size();
    ui->Label6->setText(text);
    if (wider)
        ui->Label6->adjustSize();
}

void TForm1::ShowTurn(Turn turn) {
    ui->Image1->setEnabled(game.takesPress());
    const bool crossesNext = game.nextMark() == Cross;
    QString words;
    switch (turn) {
    case Turn::Decided:
        words = game.winner() == Cross ? tr("Партия окончена: победили крестики")
                                       : tr("Партия окончена: победили нолики");
        break;
    case Turn::Ours:
        words = crossesNext ? tr("Ваш ход: крестики") : tr("Ваш ход: нолики");
        break;
    case Turn::Peers:
        words = crossesNext ? tr("Ход соперника: крестики") : tr("Ход соперника: нолики");
        break;
    }
    ui->Image1->setToolTip(words);
}
