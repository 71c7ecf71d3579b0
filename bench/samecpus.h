// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <vector>

#include <sched.h>

// Puts the processes of a row on the same CPUs whichever side they are on: this process's
// reading thread on one, and each group of processes on one of its own (the X servers of a
// computer, the programs of a computer), so that a scheduler placing one side's processes better
// than the other's does not pass for a difference between them. Everything goes back where it
// was when this ends. With too few CPUs to use, nothing is moved.
class SameCpus {
public:
    explicit SameCpus(const std::vector<std::vector<qint64>>& groups);
    ~SameCpus();
    SameCpus(const SameCpus&) = delete;
    SameCpus& operator=(const SameCpus&) = delete;

    // The CPUs taken, the probe's first, then each group's; empty when nothing was moved.
    QString cpus() const;

private:
    cpu_set_t original_{};
    std::vector<int> cpus_;
    std::vector<qint64> moved_;
};
