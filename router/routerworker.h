// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "router/gateway.h"
#include "router/gatewaysearch.h"
#include "router/portanswer.h"
#include "router/renewaltimes.h"

class QTimer;

// The home router's side of things, on the thread it was moved to: every call there blocks until
// the router has answered. Its results leave as signals, for a window on another thread.
class RouterWorker : public QObject {
    Q_OBJECT

public:
    RouterWorker(quint16 port, GatewaySearch find, RenewalTimes times);
    ~RouterWorker() override;

    // Looks for a router on the LAN.
    void search();
    // Asks the router found to forward the port, and again before the lease runs out.
    void forward();
    // Withdraws the forwarding, lets go of the router and ends the thread.
    void end();

signals:
    void searched(bool found);
    void answered(const PortAnswer& answer);

private:
    // One request: the router's internet address, then the forwarding where one is worth having.
    PortAnswer ask();
    // The pinhole for the port in the router's IPv6 firewall, asked for or renewed: the address
    // it leads to, or empty where none stands.
    QString askPinhole();
    // When to ask again after `answer`, if at all.
    void scheduleRenewal(const PortAnswer& answer);

    const quint16 port_;
    const GatewaySearch find_;
    const RenewalTimes times_;
    std::unique_ptr<Gateway> gateway_;
    // Whether the router may hold a forwarding of ours, to be withdrawn at the end.
    bool forwarded_ = false;
    // The address the pinhole leads to, where the router may hold one of ours, to be closed at
    // the end.
    std::optional<QString> pinhole_;
    QTimer* renewal_ = nullptr;
};
