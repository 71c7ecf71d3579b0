// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// The other copies a browse has found, by instance name. The responder reports each one once per
// network interface and protocol it is seen on; a name stays listed while any of those stands,
// with the addresses resolved for all of them.
//
// Names are a stranger's text: they are listed as VisibleText() shows them, one row each. The
// LAN does not vouch for a name, so when computers of different host names claim one instance
// name, each gets a row of its own with its first address beside the name, and a pick calls only
// that computer: the player sees that two claim it and chooses by the address.
class FoundComputers {
public:
    // Where one report of a copy came from.
    struct Sighting {
        int interface = -1;
        int protocol = -1;
        QString name;

        bool operator==(const Sighting&) const = default;
    };

    // The most sightings kept: a LAN that announces more does not grow the list further.
    static constexpr qsizetype MaxSightings = 256;

    // True when the list of names or an address changed. `host` is the host name the copy was
    // resolved on.
    bool add(const Sighting& sighting, const QHostAddress& address, const QString& host = {});
    bool remove(const Sighting& sighting);
    void clear() { entries_.clear(); }

    // The rows as listed, sorted as a person looks for them: case aside, then exactly.
    QStringList names() const;
    // The addresses a row stands for, in the order they were resolved; empty for a text that is
    // no row.
    QList<QHostAddress> addresses(const QString& row) const;

private:
    struct Entry {
        Sighting sighting;
        QHostAddress address;
        QString host;
    };
    struct Row {
        QString text;
        QList<QHostAddress> addresses;
    };
    QList<Row> rows() const;

    QList<Entry> entries_;
};
