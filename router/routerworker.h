// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

#include "router/gateway.h"
#include "router/portanswer.h"

class QTimer;

// The home router's side of things, on the thread it was moved to: every call there blocks until
// the router has answered. Its results leave as signals, for a window on another thread.
class RouterWorker : public QObject {
    Q_OBJECT

public:
    explicit RouterWorker(quint16 port);
    ~RouterWorker() override;

    // Looks for a router on the LAN, by NAT-PMP and then by UPnP.
    void search();
    // Asks the router found to forward the port, and again before the lease runs out.
    void forward();
    // Withdraws the forwarding, lets go of the router and ends the thread.
    void end();

signals:
    void searched(bool found);
    void answered(const PortAnswer& answer);

private:
    const quint16 port_;
    std::unique_ptr<Gateway> gateway_;
    bool forwarded_ = false;
    QTimer* renewal_ = nullptr;
};
