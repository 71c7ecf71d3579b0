// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <vector>

using BenchClock = std::chrono::steady_clock;

double MicrosecondsBetween(BenchClock::time_point from, BenchClock::time_point to);

double Median(std::vector<double> samples);

// Runs the event loop without blocking until `done` holds; false when `limit` ran out first.
// Busy, so that waking up costs the same in every measurement that uses it.
bool SpinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
