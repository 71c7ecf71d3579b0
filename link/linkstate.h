// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the status bar shows of the link, as values: the window makes the words.
struct LinkState {
    enum class Shown {
        // Neither listening nor linked.
        Nothing,
        // Listening, with no link.
        Listening,
        // Linked to `peer`, which called.
        Connected,
        // Linked over the player's own call to `peer`.
        Called,
    };

    Shown shown = Shown::Nothing;
    // The accepted peer's address; for the player's own call the name of the peer's address,
    // written out visibly, or the host the player chose where the address has no name.
    QString peer;

    friend bool operator==(const LinkState&, const LinkState&) = default;
};
