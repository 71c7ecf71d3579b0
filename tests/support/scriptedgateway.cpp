// SPDX-License-Identifier: MIT
#include "support/scriptedgateway.h"

#include <QMutexLocker>
#include <QThread>

// Answers a worker's router requests from a list of replies and logs what it was asked.
// internetAddress begins a request and moves step_ on; forward and the pinhole methods then answer
// from that same reply, so the order of calls matters. The log is shared and guarded by a mutex,
// so a test can read it while another thread uses the gateway.
void ScriptedGateway::Calls::add(const QString& call) {
    const QMutexLocker lock(&mutex_);
    calls_ << call;
}

QStringList ScriptedGateway::Calls::all() const {
    const QMutexLocker lock(&mutex_);
    return calls_;
}

int ScriptedGateway::Calls::requests() const {
    return int(all().count(QStringLiteral("address")));
}

GatewaySearch ScriptedGateway::Finding(QList<RouterReply> script, std::shared_ptr<Calls> calls) {
    return [script, calls]() -> std::unique_ptr<Gateway> {
        return std::make_unique<ScriptedGateway>(script, calls);
    };
}

ScriptedGateway::ScriptedGateway(QList<RouterReply> script, std::shared_ptr<Calls> calls)
    : script_(std::move(script))
    , calls_(std::move(calls)) {}

std::optional<QString> ScriptedGateway::internetAddress() {
    calls_->add(QStringLiteral("address"));
    // With 2 replies step_ goes 0, 1, 1. The script must hold at least one reply, or the index
    // stays at -1.
    step_ = std::min(step_ + 1, script_.size() - 1);
    const RouterReply& reply = script_.at(step_);
    // A slow router keeps the worker's thread, as a real one does.
    QThread::msleep(static_cast<unsigned long>(reply.delay.count()));
    return reply.address;
}

PortAnswer ScriptedGateway::forward(quint16 port, std::chrono::seconds lease) {
    calls_->add(QStringLiteral("forward %1").arg(port));
    // Before the first internetAddress step_ is -1, and the first reply is used.
    const RouterReply& reply = script_.at(std::max<qsizetype>(step_, 0));
    if (reply.forwarding != PortAnswer::Outcome::Forwarded)
        return {reply.forwarding, {}, {}};
    // The shorter lease wins: 3600 s asked against a reply's 1 s gives 1 s.
    return {reply.forwarding, {}, std::min(lease, reply.lease)};
}

void ScriptedGateway::remove(quint16 port) {
    calls_->add(QStringLiteral("remove %1").arg(port));
}

const RouterReply& ScriptedGateway::reply() const {
    return script_.at(std::max<qsizetype>(step_, 0));
}

std::optional<QString> ScriptedGateway::openPinhole(quint16 port, std::chrono::seconds) {
    if (!reply().pinhole)
        return std::nullopt;
    // Logged only past the check: without a firewall the call leaves no entry.
    calls_->add(QStringLiteral("open pinhole %1").arg(port));
    return reply().pinhole;
}

bool ScriptedGateway::renewPinhole(std::chrono::seconds) {
    if (!reply().pinhole)
        return false;
    calls_->add(QStringLiteral("renew pinhole"));
    return reply().pinholeKept;
}

void ScriptedGateway::closePinhole() {
    calls_->add(QStringLiteral("close pinhole"));
}
