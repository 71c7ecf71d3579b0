// SPDX-License-Identifier: MIT
#include "lan/foundcomputers.h"

#include <algorithm>

namespace {

// Qt's comparison leaves the scope out, but a link-local address on another interface is
// another way to the computer.
bool Same(const QHostAddress& a, const QHostAddress& b) {
    return a == b && a.scopeId() == b.scopeId();
}

} // namespace

// Keeps one entry for each sighting: a repeat with the same address changes nothing, another
// address replaces the old one in its place.
bool FoundComputers::add(const Sighting& sighting, const QHostAddress& address) {
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& e) { return e.sighting == sighting; });
    if (same != entries_.end()) {
        if (Same(same->address, address))
            return false;
        same->address = address;
        return true;
    }
    entries_.append({sighting, address});
    return true;
}

// True even when the name stays listed through another sighting, since its addresses may have
// changed.
bool FoundComputers::remove(const Sighting& sighting) {
    return entries_.removeIf([&](const Entry& e) { return e.sighting == sighting; }) > 0;
}

QStringList FoundComputers::names() const {
    QStringList names;
    for (const Entry& entry : entries_)
        if (!names.contains(entry.sighting.name))
            names.append(entry.sighting.name);
    // The exact comparison settles names that differ only in case, which contains() keeps apart:
    // "Pc" comes before "pc", and both before "Server".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

// Merges the sightings of one name; an address seen twice is listed once, unless the scopes
// differ.
QList<QHostAddress> FoundComputers::addresses(const QString& name) const {
    QList<QHostAddress> addresses;
    for (const Entry& entry : entries_)
        if (entry.sighting.name == name &&
            std::none_of(addresses.cbegin(), addresses.cend(),
                         [&](const QHostAddress& a) { return Same(a, entry.address); }))
            addresses.append(entry.address);
    return addresses;
}
