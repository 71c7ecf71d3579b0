// SPDX-License-Identifier: MIT
// The board's picture, pointer input, winner announcement and picture file.
#include "app/unit1.h"

#include "board/boardpicture.h"
#include "platform/base/savefile.h"
#include "platform/widgets/messagebox.h"
#include "ui_unit1.h"

void TForm1::PaintBoard() {
    // Only the cells that changed are drawn and repainted: the new mark, the red moving off the
    // mark before it, or everything after a new game. Painted with the lists and the counter in
    // the next paint of the window, once for every message handled before it: a flood costs a
    // paint per turn of the event loop, not one per move.
    const ShownBoard board = ShownBoard::Of(Board);
    const QRegion changed = DrawBoard(board, shownBoard, ImageList1, ui->Image1->picture());
    shownBoard = board;
    if (!changed.isEmpty())
        ui->Image1->update(changed);
}

void TForm1::AnnounceWinner(std::int32_t winner) {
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
