// The board's picture, pointer input, winner announcement and picture file.
#include "app/unit1.h"

#include "board/boardpicture.h"
#include "platform/messagebox.h"
#include "platform/savefile.h"
#include "ui_unit1.h"

void TForm1::PaintBoard() {
    // Drawn again, the same board would change no pixel, and the repaint would also paint every
    // control waiting for it: a flood of chat lines would pay for that each time.
    const ShownBoard board = ShownBoard::Of(Board);
    if (shownBoard && *shownBoard == board)
        return;
    DrawBoard(Board, ImageList1, ui->Image1->picture());
    ui->Image1->repaint();
    shownBoard = board;
}

void TForm1::AnnounceWinner() {
    const std::int32_t winner = Board.FindWinner();
    if (winner == Nought)
        ShowMessage(QStringLiteral("Победили НОЛИКИ"));
    else if (winner == Cross)
        ShowMessage(QStringLiteral("Победили КРЕСТИКИ"));
}

void TForm1::Image1MouseMove(int X, int Y) {
    // A drag keeps reporting the pointer once it has left the board: no cell to show there.
    if (X < 0 || Y < 0 || X >= BoardPixels || Y >= BoardPixels)
        return;
    ui->Label8->setText(QStringLiteral("%1/%2").arg(CellOfPixel(X)).arg(CellOfPixel(Y)));
    ui->Label8->adjustSize();
}

void TForm1::Button8Click() {
    if (!SaveDialog2.Execute())
        return;
    SaveFile(SaveDialog2.FileName, QStringLiteral("Stream write error"),
             [this](QIODevice& file) { return ui->Image1->picture().save(&file, "BMP"); });
}
