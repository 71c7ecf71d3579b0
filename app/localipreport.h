// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

#include "router/portanswer.h"

class HomeRouter;

// The box "LocalIP" shows where a home router was found: the computer's own address, and under
// it what the router said to forwarding the game's port. The box waits for the router at most a
// couple of seconds, and the window goes on meanwhile; with no router it opens at once, as the
// address alone.
class LocalIPReport : public QObject {
    Q_OBJECT

public:
    LocalIPReport(HomeRouter* router, QObject* parent);

    void show(const QString& localAddress);

    // What the box says: the computer's own address, and under it what the router said to
    // forwarding `port` (no answer in time is none); the address alone where no router was found.
    static QString Text(const QString& localAddress, const std::optional<PortAnswer>& answer,
                        quint16 port);

private:
    // The lines under the address: what came of the IPv4 forwarding, then this computer's IPv6
    // address where the router's firewall lets the port in to it.
    static QString InternetLines(const PortAnswer& answer, quint16 port);
    // What came of the IPv4 forwarding.
    static QString ForwardingLine(const PortAnswer& answer, quint16 port);
    void searched(bool found);
    void answered(const PortAnswer& answer);
    void timedOut();
    // Opens the box for the address waiting, with what the router said, if a router was found.
    void open(const std::optional<PortAnswer>& answer);

    HomeRouter* const router_;
    // The address of the box on its way, until it opens.
    std::optional<QString> waiting_;
    QTimer deadline_;
};
