// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include "router/gateway.h"
#include "router/gatewaysearch.h"

// What a scripted router says to one request of the worker.
struct RouterReply {
    // Its internet address as it writes it; none when it does not answer.
    std::optional<QString> address = QStringLiteral("203.0.114.1");
    // What it says to the forwarding, where one is asked for.
    PortAnswer::Outcome forwarding = PortAnswer::Outcome::Forwarded;
    std::chrono::seconds lease{1};
    // How long it takes over the answer.
    std::chrono::milliseconds delay{0};
    // What its IPv6 firewall says to a pinhole: the address it lets the port in to; none where
    // it has no such firewall.
    std::optional<QString> pinhole = std::nullopt;
    // Whether a renewal finds the pinhole still there (a router that restarted has forgotten it).
    bool pinholeKept = true;
};

// A router that answers each request as a script says, the last reply again for every request
// past its end; what it was asked stays readable, from any thread, after the worker let go of it:
// "address" (a request begins), "forward 1024", "remove 1024", and where its replies have a
// firewall "open pinhole 1024", "renew pinhole", "close pinhole".
class ScriptedGateway final : public Gateway {
public:
    class Calls {
    public:
        void add(const QString& call);
        QStringList all() const;
        // How many requests the router has had.
        int requests() const;

    private:
        mutable QMutex mutex_;
        QStringList calls_;
    };

    // A search that finds this router at once.
    static GatewaySearch Finding(QList<RouterReply> script, std::shared_ptr<Calls> calls);

    ScriptedGateway(QList<RouterReply> script, std::shared_ptr<Calls> calls);

    std::optional<QString> internetAddress() override;
    PortAnswer forward(quint16 port, std::chrono::seconds lease) override;
    void remove(quint16 port) override;
    std::optional<QString> openPinhole(quint16 port, std::chrono::seconds lease) override;
    bool renewPinhole(std::chrono::seconds lease) override;
    void closePinhole() override;

private:
    const RouterReply& reply() const;

    const QList<RouterReply> script_;
    const std::shared_ptr<Calls> calls_;
    // The reply to the request under way.
    qsizetype step_ = -1;
};
