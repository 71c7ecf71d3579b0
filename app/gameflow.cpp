// SPDX-License-Identifier: MIT
// New game, local and received moves, and the resend of the last move.
#include "app/unit1.h"

#include <QApplication>

#include "board/boardpicture.h"
#include "net/movetext.h"
#include "net/receivedmessage.h"
#include "net/receivedplay.h"
#include "platform/widgets/messagebox.h"
#include "ui_unit1.h"

void TForm1::Button1Click() {
    Board.Clear();
    PaintBoard();
    SetBoardTakesPress(true, 0);
    ui->RichEdit1->clearLines();
    ui->Label6->clear();
    const QString newGame = QString::fromLatin1(NewGameText);
    SendToPeer(newGame);
    ui->RichEdit1->appendLine(newGame);
}

void TForm1::Image1MouseDown(int X, int Y) {
    Image1CellChosen(CellOfPixel(X), CellOfPixel(Y));
}

void TForm1::Image1CellChosen(std::int32_t x, std::int32_t y) {
    AnnounceWinner(Board.FindWinner());
    if (!Board.PlaceMark(x, y))
        return;
    const std::int32_t winner = Board.FindWinner();
    SetBoardTakesPress(false, winner);
    // Sent before it is painted, so that the peer does not wait for our repaint, and before the
    // winner's box, which would otherwise hold the move back from the loser for as long as it
    // stays open. The mark shows whether or not the send went; the line goes to the screen in
    // the same paint as the mark.
    const QString move = MoveText(x, y);
    try {
        SendToPeer(move);
    } catch (...) {
        PaintBoard();
        throw;
    }
    ui->RichEdit1->appendLine(move);
    PaintBoard();
    AnnounceWinner(winner);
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
        ui->Label6->clear();
        break;
    case ReceivedMessage::Kind::Move:
        break;
    }
    // Listed even when it cannot be read, so that the player sees what the error is about.
    ui->RichEdit1->appendLine(message.text);
    const ReceivedPlay play = PlayReceivedMessage(Board, message);
    if (play.error)
        throw *play.error;
    // The loser sees the five the box tells of; the board opens for our answer once it closes.
    PaintBoard();
    AnnounceWinner(play.winner);
    SetBoardTakesPress(true, play.winner);
}

void TForm1::SetBoardTakesPress(bool takes, std::int32_t winner) {
    ui->Image1->setEnabled(takes);
    const bool crossesNext = Board.CurrentMark != Cross;
    QString turn;
    if (winner == Cross)
        turn = tr("Партия окончена: победили крестики");
    else if (winner == Nought)
        turn = tr("Партия окончена: победили нолики");
    else if (takes)
        turn = crossesNext ? tr("Ваш ход: крестики") : tr("Ваш ход: нолики");
    else
        turn = crossesNext ? tr("Ход соперника: крестики") : tr("Ход соперника: нолики");
    ui->Image1->setToolTip(turn);
}
