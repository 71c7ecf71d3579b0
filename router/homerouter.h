// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <optional>

#include "router/gatewaysearch.h"
#include "router/portanswer.h"
#include "router/renewaltimes.h"

class QThread;
class RouterWorker;

// The home router, as the window sees it: looked for from the moment this is made, asked on
// request to forward the game's port, and told to withdraw it at the end. Nothing here waits for
// the router but the going of this, and that a few seconds at most; what it says comes as
// signals, on the thread this was made on.
class HomeRouter : public QObject {
    Q_OBJECT

public:
    enum class Search { Running, Found, NotFound };

    explicit HomeRouter(quint16 port, QObject* parent = nullptr);
    // The router `find` finds, asked and renewed as `times` say.
    HomeRouter(quint16 port, GatewaySearch find, RenewalTimes times, QObject* parent = nullptr);
    // Ends as end() does, waiting for the withdrawal a few seconds at most from when the end was
    // asked; a thread still inside the router's library then is let go, and deletes itself once
    // out.
    ~HomeRouter() override;

    Search search() const { return search_; }
    quint16 port() const { return port_; }
    // Asks for the port to be forwarded; answered() follows, and again at each renewal.
    void forward();
    // Withdraws the forwarding and lets go of the router, on the router's thread; ended() follows
    // once that thread has ended. Nothing is answered after this.
    void end();

signals:
    void searched(bool found);
    void answered(const PortAnswer& answer);
    void ended();

private:
    const quint16 port_;
    // A child of this, while it runs no longer than this lives.
    QThread* const thread_;
    RouterWorker* const worker_;
    Search search_ = Search::Running;
    // From when the end was asked: how long the going of this waits for it.
    std::optional<QDeadlineTimer> ending_;
};
