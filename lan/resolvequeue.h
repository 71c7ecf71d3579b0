// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include <optional>

#include "lan/foundcomputers.h"

// The sightings waiting to be resolved, and which goes next. Three take turns: the newest fresh
// sighting (a computer seen last is the likeliest to be one the player waits for), the oldest
// fresh one (so that a flood of new names cannot bury one for good), and one that failed before
// and whose wait is over (it waits longer after each failure). Bounded: past MostWaiting the
// oldest is dropped.
class ResolveQueue {
public:
    using Sighting = FoundComputers::Sighting;
    struct Waiting {
        Sighting sighting;
        int failures = 0;
        // Not tried again before this, on the monotonic clock in milliseconds.
        qint64 due = 0;
    };

    static constexpr qsizetype MostWaiting = 4096;
    // A failed sighting is tried again after 5 s, then twice as long each time, at most 2 min.
    static constexpr qint64 FirstRetryMs = 5000;
    static constexpr qint64 LongestRetryMs = 120000;
    static qint64 RetryDelayMs(int failures);

    // Queues a fresh sighting, unless it waits already; gives the one dropped to make room.
    std::optional<Sighting> add(const Sighting& sighting);
    // Queues a sighting whose try at `now` failed, due again after its back-off; gives the one
    // dropped to make room.
    std::optional<Sighting> failed(Waiting waiting, qint64 now);
    void remove(const Sighting& sighting);
    bool contains(const Sighting& sighting) const;
    bool isEmpty() const { return waiting_.isEmpty(); }
    void clear() { waiting_.clear(); }

    // Takes out the one to try at `now`; none when none is due, and then `nextDue` says when one
    // will be (unset when nothing waits).
    std::optional<Waiting> take(qint64 now, std::optional<qint64>& nextDue);

private:
    std::optional<Sighting> append(Waiting waiting);

    enum Lane { NewestFresh, Again, OldestFresh, Lanes };

    QList<Waiting> waiting_;
    int turn_ = NewestFresh;
};
