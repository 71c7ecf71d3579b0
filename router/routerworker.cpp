// SPDX-License-Identifier: MIT
#include "router/routerworker.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

#include "router/natpmpgateway.h"
#include "router/upnpgateway.h"

namespace {

using namespace std::chrono_literals;

// The lease asked for: a program that dies without withdrawing leaves the port open this long.
constexpr std::chrono::seconds Lease = 1h;
// How long each protocol's search waits for a router to answer.
constexpr std::chrono::milliseconds UpnpWait = 1s;
constexpr std::chrono::milliseconds NatPmpWait = 2s;
// Never renew more often than this, whatever short lease a router grants; and again this soon
// when the router did not answer a renewal.
constexpr std::chrono::seconds ShortestRenewal = 30s;

} // namespace

RouterWorker::RouterWorker(quint16 port)
    : port_(port) {}

RouterWorker::~RouterWorker() = default;

void RouterWorker::search() {
    // NAT-PMP first: a router that speaks it answers at once, and one that does not usually
    // says so at once, where a UPnP search always waits for late answers.
    gateway_ = NatPmpGateway::Find(NatPmpWait);
    if (!gateway_)
        gateway_ = UpnpGateway::Find(UpnpWait);
    emit searched(gateway_ != nullptr);
}

void RouterWorker::forward() {
    if (!gateway_) {
        emit answered({});
        return;
    }
    using Outcome = PortAnswer::Outcome;
    const PortAnswer answer = gateway_->forward(port_, Lease);
    // A router that did not answer may still hold ours; one that gave the port to another
    // computer does not, and that computer's forwarding is not ours to delete at the end.
    const bool silent = answer.outcome == Outcome::NoAnswer;
    forwarded_ = answer.outcome == Outcome::Forwarded || (forwarded_ && silent);
    if (forwarded_ && (silent || answer.lease.count() > 0)) {
        if (!renewal_) {
            renewal_ = new QTimer(this);
            renewal_->setSingleShot(true);
            connect(renewal_, &QTimer::timeout, this, &RouterWorker::forward);
        }
        renewal_->start(silent ? ShortestRenewal : std::max(answer.lease / 2, ShortestRenewal));
    }
    emit answered(answer);
}

void RouterWorker::end() {
    if (renewal_)
        renewal_->stop();
    if (gateway_ && forwarded_)
        gateway_->remove(port_);
    forwarded_ = false;
    gateway_.reset();
    // Only now: a loop told to quit earlier might drop this very call.
    thread()->quit();
}
