// SPDX-License-Identifier: MIT
#include "lan/resolvequeue.h"

#include <algorithm>

// Holds the waiting sightings in one list in the order they were queued, fresh ones and failed
// ones mixed. add() and failed() both append at the back and append() trims the front, so position
// tells which entry has waited longest. take() looks for one candidate per lane and then moves
// turn_ past the lane it served. Delays double only while below the cap, so a large count cannot
// overflow: 1 failure gives 5000, 3 give 20000, and 6 reach 160000, cut to 120000.
qint64 ResolveQueue::RetryDelayMs(int failures) {
    qint64 delay = FirstRetryMs;
    for (int i = 1; i < failures && delay < LongestRetryMs; ++i)
        delay *= 2;
    return std::min(delay, LongestRetryMs);
}

std::optional<ResolveQueue::Sighting> ResolveQueue::add(const Sighting& sighting) {
    if (contains(sighting))
        return std::nullopt;
    return append({sighting, 0, 0});
}

std::optional<ResolveQueue::Sighting> ResolveQueue::failed(Waiting waiting, qint64 now) {
    // The same sighting may have been added afresh during its try; without this it would wait
    // twice.
    remove(waiting.sighting);
    ++waiting.failures;
    waiting.due = now + RetryDelayMs(waiting.failures);
    return append(waiting);
}

std::optional<ResolveQueue::Sighting> ResolveQueue::append(Waiting waiting) {
    waiting_.append(std::move(waiting));
    if (waiting_.size() <= MostWaiting)
        return std::nullopt;
    return waiting_.takeFirst().sighting;
}

void ResolveQueue::remove(const Sighting& sighting) {
    waiting_.removeIf([&](const Waiting& w) { return w.sighting == sighting; });
}

bool ResolveQueue::contains(const Sighting& sighting) const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const Waiting& w) { return w.sighting == sighting; });
}

std::optional<ResolveQueue::Waiting> ResolveQueue::take(qint64 now,
                                                        std::optional<qint64>& nextDue) {
    nextDue.reset();
    const auto newest = std::find_if(waiting_.rbegin(), waiting_.rend(),
                                     [](const Waiting& w) { return w.failures == 0; });
    const auto oldest = std::find_if(waiting_.begin(), waiting_.end(),
                                     [](const Waiting& w) { return w.failures == 0; });
    // The one due first; of those due at once, the one that waited longest.
    auto again = waiting_.end();
    for (auto w = waiting_.begin(); w != waiting_.end(); ++w)
        if (w->failures > 0 && (again == waiting_.end() || w->due < again->due))
            again = w;
    const bool againDue = again != waiting_.end() && again->due <= now;
    // A lane with no candidate passes its turn on: from Again with nothing due, OldestFresh is
    // served and NewestFresh comes next.
    for (int lane = 0; lane < Lanes; ++lane) {
        const int turn = (turn_ + lane) % Lanes;
        QList<Waiting>::iterator next = waiting_.end();
        if (turn == NewestFresh && newest != waiting_.rend())
            next = std::next(newest).base();
        else if (turn == Again && againDue)
            next = again;
        else if (turn == OldestFresh && oldest != waiting_.end())
            next = oldest;
        if (next == waiting_.end())
            continue;
        turn_ = (turn + 1) % Lanes;
        const Waiting taken = *next;
        waiting_.erase(next);
        return taken;
    }
    // Reached only with no fresh sighting waiting and no retry due, so this time lies after `now`.
    if (again != waiting_.end())
        nextDue = again->due;
    return std::nullopt;
}
