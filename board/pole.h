// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

// What a board cell holds.
using Mark = std::int32_t;
inline constexpr Mark Empty = 0;
inline constexpr Mark Nought = 1;
inline constexpr Mark Cross = 2;

inline constexpr std::int32_t BoardSize = 25;

// One board of five-in-a-row: the cells, the last move and the move count. Knows nothing of the
// network or of whose turn it is on this computer (Game does); it only alternates the marks.
class pole {
public:
    std::int32_t MoveCount = 0;
    std::int32_t LastX = 0;
    std::int32_t LastY = 0;
    std::int32_t CurrentMark = 0;
    // Column first, then row; board coordinates 1..25 are stored at 0..24.
    std::array<std::array<Mark, BoardSize>, BoardSize> Cells{};

    void Clear();
    // x and y from 1 to 25.
    Mark CellAt(std::int32_t x, std::int32_t y) const;
    // False, with nothing changed, off the board, on a taken cell or once a five is on the board.
    bool PlaceMark(std::int32_t x, std::int32_t y);
    // The same, for a caller that keeps what FindWinner gives for the board as it is now: the
    // board is then not looked over again.
    bool PlaceMark(std::int32_t x, std::int32_t y, std::int32_t winner);
    // 0 no five, 1 noughts have five in a row, 2 crosses have; crosses win when both have.
    std::int32_t FindWinner() const;
};
