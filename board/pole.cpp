#include "board/pole.h"

void pole::Clear() {
    for (auto& column : Cells)
        column.fill(Empty);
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
    if (FindWinner() != 0)
        return false;
    if (CellAt(x, y) != Empty)
        return false;
    ++MoveCount;
    if (MoveCountChanged)
        MoveCountChanged(MoveCount);
    CurrentMark = CurrentMark == Nought ? Cross : Nought;
    Cells[x - 1][y - 1] = CurrentMark;
    LastX = x;
    LastY = y;
    return true;
}

std::int32_t pole::FindWinner() const {
    std::int32_t result = 0;
    if (HasFive(Nought))
        result = 1;
    if (HasFive(Cross))
        result = 2;
    return result;
}

bool pole::HasFive(Mark mark) const {
    struct Direction {
        std::int32_t dx, dy;
    };
    static constexpr Direction directions[] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    constexpr std::int32_t run = 5;
    for (const auto [dx, dy] : directions) {
        // Start cells whose whole run stays on the board.
        const std::int32_t xFrom = dx < 0 ? run : 1;
        const std::int32_t xTo = dx > 0 ? BoardSize - run + 1 : BoardSize;
        const std::int32_t yTo = dy > 0 ? BoardSize - run + 1 : BoardSize;
        for (std::int32_t x = xFrom; x <= xTo; ++x) {
            for (std::int32_t y = 1; y <= yTo; ++y) {
                std::int32_t k = 0;
                while (k < run && CellAt(x + k * dx, y + k * dy) == mark)
                    ++k;
                if (k == run)
                    return true;
            }
        }
    }
    return false;
}
