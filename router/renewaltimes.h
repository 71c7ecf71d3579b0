// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// How long a forwarding is asked for, and how soon it is asked for again.
struct RenewalTimes {
    // The lease asked for: a program that dies without withdrawing leaves the port open this long.
    std::chrono::seconds lease = std::chrono::hours(1);
    // Never renew more often than this, whatever short lease a router grants; and again this
    // soon when the router did not answer a renewal.
    std::chrono::milliseconds shortest = std::chrono::seconds(30);
};
