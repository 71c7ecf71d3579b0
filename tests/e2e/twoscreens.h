// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

#include "e2e/virtualdisplay.h"

// Alice's screen and Bob's, an X display each, for the two computers of a test.
struct TwoScreens {
    std::unique_ptr<VirtualDisplay> alice;
    std::unique_ptr<VirtualDisplay> bob;

    // Starts both; why this machine cannot have them, or empty.
    QString start() {
        alice = std::make_unique<VirtualDisplay>();
        bob = std::make_unique<VirtualDisplay>();
        for (VirtualDisplay* screen : {alice.get(), bob.get()})
            if (const QString problem = screen->start(); !problem.isEmpty())
                return QStringLiteral("no virtual display can be had here: ") + problem;
        return {};
    }

    // Keeps what each showed when the test function has failed.
    void saveIfFailed() const {
        if (alice)
            alice->saveIfFailed(QStringLiteral("-alice"));
        if (bob)
            bob->saveIfFailed(QStringLiteral("-bob"));
    }

    void reset() {
        alice.reset();
        bob.reset();
    }
};
