// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include "router/gatewaysearch.h"
#include "router/portanswer.h"
#include "router/renewaltimes.h"

class QThread;
class RouterWorker;

// The home router, as the window sees it: looked for from the moment this is made, asked on
// request to forward the game's port, and told to withdraw it when this goes. Nothing here
// waits for the router; what it says comes as signals, on the thread this was made on.
class HomeRouter : public QObject {
    Q_OBJECT

public:
    enum class Search { Running, Found, NotFound };

    explicit HomeRouter(quint16 port, QObject* parent = nullptr);
    // The router `find` finds, asked and renewed as `times` say.
    HomeRouter(quint16 port, GatewaySearch find, RenewalTimes times, QObject* parent = nullptr);
    ~HomeRouter() override;

    Search search() const { return search_; }
    quint16 port() const { return port_; }
    // Asks for the port to be forwarded; answered() follows, and again at each renewal.
    void forward();

signals:
    void searched(bool found);
    void answered(const PortAnswer& answer);

private:
    const quint16 port_;
    QThread* thread_ = nullptr;
    RouterWorker* worker_ = nullptr;
    Search search_ = Search::Running;
};
