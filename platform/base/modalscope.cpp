// SPDX-License-Identifier: MIT
#include "platform/base/modalscope.h"

namespace {

// Counts the live ModalScope objects, so nested boxes keep Running true until the last ends.
int running = 0;

} // namespace

ModalScope::ModalScope() {
    ++running;
}

ModalScope::~ModalScope() {
    --running;
}

bool ModalScope::Running() {
    return running > 0;
}
