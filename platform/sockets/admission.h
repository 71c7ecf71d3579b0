// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What becomes of a new connection on the listening endpoint, decided before it is listed or
// anything is told of it.
enum class Admission {
    // Closed at once and silently: nothing of ours reaches it, its leaving touches nothing.
    Refuse,
    // Listed behind the others; the link when none stood.
    Take,
    // Kept aside, unread and unheard of, and asked about again a moment later, until it is taken
    // or refused; refused if still undecided after a few seconds.
    Hold,
};

// An admission with why in a few words, for the log; the reason may be empty.
struct Verdict {
    Admission admission = Admission::Take;
    QString reason;
};
