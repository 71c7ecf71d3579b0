// SPDX-License-Identifier: MIT
#include "lan/foundcomputers.h"

#include <algorithm>

#include "platform/base/visibletext.h"

namespace {

// Qt's comparison leaves the scope out, but a link-local address on another interface is
// another way to the computer.
bool Same(const QHostAddress& a, const QHostAddress& b) {
    return a == b && a.scopeId() == b.scopeId();
}

void AddOnce(QList<QHostAddress>& addresses, const QHostAddress& address) {
    if (std::none_of(addresses.cbegin(), addresses.cend(),
                     [&](const QHostAddress& a) { return Same(a, address); }))
        addresses.append(address);
}

} // namespace

// The sighting is the key: a copy seen on two interfaces keeps two entries, and resolving one
// again replaces its address and host in place.
bool FoundComputers::add(const Sighting& sighting, const QHostAddress& address,
                         const QString& host) {
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& e) { return e.sighting == sighting; });
    if (same != entries_.end()) {
        if (Same(same->address, address) && same->host == host)
            return false;
        same->address = address;
        same->host = host;
        return true;
    }
    // Checked after the update above, so a full list still refreshes the sightings it holds.
    if (entries_.size() >= MaxSightings)
        return false;
    entries_.append({sighting, address, host});
    return true;
}

bool FoundComputers::remove(const Sighting& sighting) {
    return entries_.removeIf([&](const Entry& e) { return e.sighting == sighting; }) > 0;
}

QList<FoundComputers::Row> FoundComputers::rows() const {
    // By name, then by host, in the order they were resolved.
    QList<QPair<QString, QList<QPair<QString, QList<QHostAddress>>>>> byName;
    for (const Entry& entry : entries_) {
        // Grouped by the raw name, not by the text shown.
        auto name = std::find_if(byName.begin(), byName.end(),
                                 [&](const auto& n) { return n.first == entry.sighting.name; });
        if (name == byName.end())
            name = byName.insert(byName.end(), {entry.sighting.name, {}});
        // Host names differ only by case for the same computer, so "Den" and "den" share a group.
        const QString host = entry.host.toLower();
        auto hosts = std::find_if(name->second.begin(), name->second.end(),
                                  [&](const auto& h) { return h.first == host; });
        if (hosts == name->second.end())
            hosts = name->second.insert(name->second.end(), {host, {}});
        // Two sightings can resolve to one address; the row lists it once.
        AddOnce(hosts->second, entry.address);
    }
    QList<Row> rows;
    for (const auto& [name, hosts] : byName) {
        const QString shown = VisibleText(name);
        for (const auto& [host, addresses] : hosts)
            rows.append({hosts.size() == 1
                             ? shown
                             : QStringLiteral("%1 (%2)").arg(shown, addresses.first().toString()),
                         addresses});
    }
    // "Anna" and "anna" tie when case is ignored; the exact comparison then puts "Anna" first.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const int folded = a.text.compare(b.text, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.text < b.text;
    });
    return rows;
}

QStringList FoundComputers::names() const {
    QStringList names;
    for (const Row& row : rows())
        names.append(row.text);
    return names;
}

// Rows are built afresh and matched by exact text. When a second host claims "Bob", that row's
// text gains an address, so the plain "Bob" from an earlier names() no longer matches and gives an
// empty list.
QList<QHostAddress> FoundComputers::addresses(const QString& row) const {
    for (const Row& each : rows())
        if (each.text == row)
            return each.addresses;
    return {};
}
