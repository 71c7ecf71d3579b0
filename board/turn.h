// SPDX-License-Identifier: MIT
#pragma once

// Whose move it is on this computer.
enum class Turn {
    // The local player places the next mark.
    Ours,
    // The local player has moved; the peer's move comes next.
    Peers,
    // Someone has five in a row: no mark goes on until a new game.
    Decided,
};
