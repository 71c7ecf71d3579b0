// SPDX-License-Identifier: MIT
#include "bench/benchclock.h"

#include <QCoreApplication>

#include <algorithm>

double MicrosecondsBetween(BenchClock::time_point from, BenchClock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

double Median(std::vector<double> samples) {
    if (samples.empty())
        return 0.0;
    // For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    // nth_element reorders only the copy passed in.
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = BenchClock::now() + limit;
    while (!done()) {
        // Tested only between turns of the event loop, so a slow handler can overrun the limit.
        if (BenchClock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}
