// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// The other copies a browse has found, by instance name. The responder reports each one once per
// network interface and protocol it is seen on; a name stays listed while any of those stands,
// with the addresses resolved for all of them.
class FoundComputers {
public:
    // Where one report of a copy came from.
    struct Sighting {
        int interface = -1;
        int protocol = -1;
        QString name;

        bool operator==(const Sighting&) const = default;
    };

    // True when the list of names or an address changed.
    bool add(const Sighting& sighting, const QHostAddress& address);
    bool remove(const Sighting& sighting);
    void clear() { entries_.clear(); }

    // Sorted as a person looks for them: case aside, then exactly.
    QStringList names() const;
    // In the order they were resolved; empty for a name not found.
    QList<QHostAddress> addresses(const QString& name) const;

private:
    struct Entry {
        Sighting sighting;
        QHostAddress address;
    };
    QList<Entry> entries_;
};
