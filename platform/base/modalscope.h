// SPDX-License-Identifier: MIT
#pragma once

// Held while a box runs its modal loop. Socket code asks, since a handler that opens a box
// from inside Qt's socket code would run that loop there: while one is held, such work is
// queued for the event loop instead.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    static bool Running();
};
