// SPDX-License-Identifier: MIT
// The board's picture, pointer input, winner announcement and picture file.
#include "app/unit1.h"

#include "board/boardpicture.h"
#include "platform/base/savefile.h"
#include "platform/widgets/messagebox.h"
#include "ui_unit1.h"

void TForm1::PaintBoard() {
    // Only the cells that changed are drawn and repainted: the new mark, the red moving off the
    // mark before it, or everything after a new game. The synchronous repaint also paints every
    // other control waiting for it, so the less the board asks for, the less a move costs.
    const ShownBoard board = ShownBoard::Of(Board);
    const QRegion changed = DrawBoard(board, shownBoard, ImageList1, ui->Image1->picture());
    const std::optional<ShownBoard> before = shownBoard;
    shownBoard = board;
    TellChangedCells(board, before);
    if (!changed.isEmpty())
        ui->Image1->repaint(changed);
}

void TForm1::AnnounceWinner(std::int32_t winner) {
    if (winner == Nought)
        ShowMessage(QStringLiteral("Победили НОЛИКИ"));
    else if (winner == Cross)
        ShowMessage(QStringLiteral("Победили КРЕСТИКИ"));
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

void TForm1::TellChangedCells(const ShownBoard& board, const std::optional<ShownBoard>& before) {
    if (!before)
        return;
    for (std::int32_t x = 1; x <= BoardSize; ++x)
        for (std::int32_t y = 1; y <= BoardSize; ++y)
            if (before->TileAt(x, y) != board.TileAt(x, y))
                ui->Image1->cellChanged({x, y});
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
    SaveFile(SaveDialog2.FileName, QStringLiteral("Stream write error"),
             [this](QIODevice& file) { return ui->Image1->picture().save(&file, "BMP"); });
}
