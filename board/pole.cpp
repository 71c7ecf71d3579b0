// SPDX-License-Identifier: MIT
#include "board/pole.h"

// Keeps one board's marks and finds a five on it. PlaceMark checks a move against the edges, the
// winner and the cell before it changes anything, then flips CurrentMark and stores it. FindWinner
// rebuilds its answer from Cells on each call, so no cached result can go stale.
void pole::Clear() {
    for (auto& column : Cells)
        column.fill(Empty);
    // The flip comes before the store, so the first mark after a clear is a cross.
    CurrentMark = Nought;
    LastX = 0;
    LastY = 0;
    MoveCount = 0;
}

Mark pole::CellAt(std::int32_t x, std::int32_t y) const {
    return Cells[x - 1][y - 1];
}

bool pole::PlaceMark(std::int32_t x, std::int32_t y) {
    if (x < 1 || x > BoardSize || y < 1 || y > BoardSize)
        return false;
    return PlaceMark(x, y, FindWinner());
}

bool pole::PlaceMark(std::int32_t x, std::int32_t y, std::int32_t winner) {
    // Must come before CellAt, which indexes Cells without a range check.
    if (x < 1 || x > BoardSize || y < 1 || y > BoardSize)
        return false;
    if (winner != 0)
        return false;
    if (CellAt(x, y) != Empty)
        return false;
    ++MoveCount;
    CurrentMark = CurrentMark == Nought ? Cross : Nought;
    Cells[x - 1][y - 1] = CurrentMark;
    LastX = x;
    LastY = y;
    return true;
}

std::int32_t pole::FindWinner() const {
    // One bit a cell, a word a row: five in a row is five shifted copies ANDed together.
    std::array<std::uint32_t, BoardSize> noughts{};
    std::array<std::uint32_t, BoardSize> crosses{};
    for (std::int32_t x = 0; x < BoardSize; ++x)
        for (std::int32_t y = 0; y < BoardSize; ++y) {
            const Mark mark = Cells[x][y];
            if (mark == Nought)
                noughts[y] |= 1u << x;
            else if (mark == Cross)
                crosses[y] |= 1u << x;
        }
    const auto hasFive = [](const std::array<std::uint32_t, BoardSize>& rows) {
        for (std::int32_t y = 0; y < BoardSize; ++y) {
            const std::uint32_t r = rows[y];
            // Columns 3 to 7 set bits 2 to 6, 0x7C; the AND leaves 0x4, the run's lowest bit.
            if (r & r >> 1 & r >> 2 & r >> 3 & r >> 4)
                return true;
            // A column or diagonal needs four more rows, so y = 20 is the last start; the row test
            // above still covers every row.
            if (y + 4 >= BoardSize)
                continue;
            const std::uint32_t a = rows[y], b = rows[y + 1], c = rows[y + 2], d = rows[y + 3],
                                e = rows[y + 4];
            if ((a & b & c & d & e) || (a & b >> 1 & c >> 2 & d >> 3 & e >> 4) ||
                (a & b << 1 & c << 2 & d << 3 & e << 4))
                return true;
        }
        return false;
    };
    std::int32_t result = 0;
    if (hasFive(noughts))
        result = 1;
    if (hasFive(crosses))
        result = 2;
    return result;
}
