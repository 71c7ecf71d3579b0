// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class HomeRouter;
struct PortAnswer;

// The box "LocalIP" shows where a home router was found: the computer's own address, and under
// it what the router said to forwarding the game's port. The box waits for the router at most a
// couple of seconds, and the window goes on meanwhile; with no router it opens at once, as the
// address alone.
class LocalIPBox : public QObject {
    Q_OBJECT

public:
    LocalIPBox(HomeRouter* router, QObject* parent);

    void show(const QString& localAddress);

    // The lines under the computer's own address once the router has answered: what came of the
    // IPv4 forwarding, then this computer's IPv6 address where the router's firewall lets the
    // port in to it.
    static QString InternetLine(const PortAnswer& answer, quint16 port);

private:
    // What came of the IPv4 forwarding.
    static QString ForwardingLine(const PortAnswer& answer, quint16 port);
    void searched(bool found);
    void answered(const PortAnswer& answer);
    void timedOut();
    // Opens the box for the address waiting, with `internet` under it unless empty.
    void open(const QString& internet);

    HomeRouter* const router_;
    // The address of the box on its way, until it opens.
    std::optional<QString> waiting_;
    QTimer deadline_;
};
