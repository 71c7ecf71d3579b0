// SPDX-License-Identifier: MIT
#include "platform/base/modalloop.h"

namespace {

// Counts the ModalLoop objects alive, so Running stays true until the last ends.
int running = 0;

} // namespace

ModalLoop::ModalLoop() {
    ++running;
}

ModalLoop::~ModalLoop() {
    --running;
}

bool ModalLoop::Running() {
    return running > 0;
}
