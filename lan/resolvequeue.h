// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include <optional>

#include "lan/foundcomputers.h"

// The sightings waiting to be resolved, and which goes next. A flood's names come in bursts: the
// computer seen last is the likeliest to be one the player waits for, so fresh sightings go
// newest first; those that failed wait a while, longer each time, and then take turns with the
// fresh ones, so that a flood of either cannot hold back the other. Bounded: past MostWaiting the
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

    static constexpr qsizetype MostWaiting = 1024;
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

    QList<Waiting> waiting_;
    bool freshTurn_ = true;
};
