// New game, local and received moves, and the resend of the last move.
#include "app/unit1.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include "board/boardpicture.h"
#include "net/messagesplitter.h"
#include "net/movetext.h"
#include "platform/clientsocket.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/serverclientsocket.h"
#include "ui_unit1.h"

namespace {

// Long enough to handle a message or many, short enough that the window keeps answering.
constexpr std::chrono::milliseconds TurnBudget{20};
// Bytes taken from a connection at a time: a chat line that runs on without end is shown in
// pieces of this size, each quick enough to lay out. Longer than the entry's longest line.
constexpr qint64 ReadSlice = 64 * 1024;
// Set on a connection while the rest of a flood waits for the next turn of the event loop.
constexpr char FloodWaiting[] = "tavlinorFloodWaiting";

// Takes every whole message off the front of the connection's unhandled bytes, one at a time,
// reading more as they run out. A message's boxes run nested event loops in which more bytes may
// arrive and be handled; taking from the connection's own queue, never from a copy, keeps the
// messages in order.
template <typename Connection> void HandleReceivedBytes(TForm1& form, Connection* connection) {
    // A flood already waiting for its turn takes the new bytes then: one slice of work a turn.
    if (connection->property(FloodWaiting).toBool())
        return;
    const QPointer<Connection> alive(connection);
    const QDeadlineTimer turn(TurnBudget);
    while (alive) {
        if (turn.hasExpired()) {
            alive->setProperty(FloodWaiting, true);
            QTimer::singleShot(0, alive, [&form, alive] {
                alive->setProperty(FloodWaiting, false);
                HandleReceivedBytes(form, alive.data());
            });
            return;
        }
        std::optional<QByteArray> message = TakeMessage(alive->pending());
        if (!message) {
            const QByteArray more = alive->receiveText(ReadSlice);
            if (more.isEmpty())
                break;
            alive->pending().append(more);
            continue;
        }
        // An error ends this message only; the ones behind it are still handled.
        Guarded([&] { form.HandleReceivedText(FromCodePage(*message)); });
    }
}

} // namespace

void TForm1::Button1Click() {
    Board.Clear();
    PaintBoard();
    ui->Image1->setEnabled(true);
    ui->RichEdit1->clearLines();
    ui->Label6->clear();
    const QString newGame = QString::fromLatin1(NewGameText);
    SendToPeer(newGame);
    ui->RichEdit1->appendLine(newGame);
}

void TForm1::Image1MouseDown(int X, int Y) {
    AnnounceWinner();
    const std::int32_t x = CellOfPixel(X);
    const std::int32_t y = CellOfPixel(Y);
    if (!Board.PlaceMark(x, y))
        return;
    PaintBoard();
    ui->Image1->setEnabled(false);
    // Sent before the winner's box, which would otherwise hold the move back from the loser for
    // as long as it stays open.
    const QString move = MoveText(x, y);
    SendToPeer(move);
    ui->RichEdit1->appendLine(move);
    AnnounceWinner();
}

void TForm1::Button16Click() {
    SendToPeer(MoveText(Board.LastX, Board.LastY));
}

void TForm1::HandleReceivedText(const QString& T) {
    if (T.isEmpty())
        return;
    if (T == QLatin1String(NewGameText)) {
        ui->RichEdit1->clearLines();
        ui->Label6->clear();
        ui->RichEdit1->appendLine(T);
        Board.Clear();
        ui->Image1->setEnabled(true);
    } else if (T.startsWith(QLatin1Char('{'))) {
        ui->RichEdit1->appendLine(T);
        const std::int32_t x = ParseMoveX(1, T);
        const std::int32_t y = ParseMoveY(T);
        Board.PlaceMark(x, y);
        // Drawn first, so the loser sees the five the box tells of.
        PaintBoard();
        AnnounceWinner();
        ui->Image1->setEnabled(true);
    } else {
        ui->memo1->appendLine(T);
    }
    PaintBoard();
}

void TForm1::ServerSocket1ClientRead(ServerClientSocket* Socket) {
    HandleReceivedBytes(*this, Socket);
}

void TForm1::ClientSocket1Read() {
    HandleReceivedBytes(*this, ClientSocket1);
}
