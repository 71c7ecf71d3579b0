// SPDX-License-Identifier: MIT
// The board's picture, pointer input, winner announcement and picture file.
#include "app/unit1.h"

#include "app/saving.h"
#include "board/boardpicture.h"
#include "platform/widgets/messagebox.h"
#include "ui_unit1.h"

void TForm1::PaintBoard() {
    // Only the cells that changed are drawn and repainted: the new mark, the red moving off the
    // mark before it, or everything after a new game. Painted with the lists and the counter in
    // the next paint of the window, once for every message handled before it: a flood costs a
    // paint per turn of the event loop, not one per move.
    const ShownBoard board = ShownBoard::Of(Board);
    const bool firstDrawing = !shownBoard;
    const QRegion changed = DrawBoard(board, shownBoard, ImageList1, ui->Image1->picture());
    shownBoard = board;
    if (changed.isEmpty())
        return;
    // The cells drawn anew are the cells whose names changed; the first drawing names them all.
    if (!firstDrawing)
        ui->Image1->cellsChanged(changed);
    ui->Image1->update(changed);
}

void TForm1::AnnounceWinner(std::int32_t winner) {
    if (winner == Nought)
        ShowMessage(QStringLiteral("Победили НОЛИКИ"), this);
    else if (winner == Cross)
        ShowMessage(QStringLiteral("Победили КРЕСТИКИ"), this);
}

namespace {

// A cell as the hover label writes it.
QString CellText(std::int32_t x, std::int32_t y) {
    return QStringLiteral("%1/%2").arg(x).arg(y);
}

} // namespace

QString TForm1::CellName(QPoint cell) const {
    if (!shownBoard)
        return QString();
    const std::int32_t x = cell.x();
    const std::int32_t y = cell.y();
    const Mark mark = shownBoard->Cells[x - 1][y - 1];
    QString holds = mark == Cross ? tr("крестик") : mark == Nought ? tr("нолик") : tr("пусто");
    if (x == shownBoard->LastX && y == shownBoard->LastY)
        holds = tr("%1, последний ход").arg(holds);
    return tr("%1, %2").arg(CellText(x, y), holds);
}

void TForm1::Image1MouseMove(int X, int Y) {
    // A drag keeps reporting the pointer once it has left the board: no cell to show there.
    if (X < 0 || Y < 0 || X >= BoardPixels || Y >= BoardPixels)
        return;
    ShowCellInLabel(CellOfPixel(X), CellOfPixel(Y));
}

void TForm1::ShowCellInLabel(std::int32_t x, std::int32_t y) {
    ui->Label8->setText(CellText(x, y));
    ui->Label8->adjustSize();
}

void TForm1::Button8Click() {
    if (!SaveDialog2.Execute())
        return;
    Save(Saved::Picture, SaveDialog2.FileName,
         [this](QIODevice& file) { return ui->Image1->picture().save(&file, "BMP"); });
}
