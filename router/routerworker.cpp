// SPDX-License-Identifier: MIT
#include "router/routerworker.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

#include "router/internetaddress.h"

RouterWorker::RouterWorker(quint16 port, GatewaySearch find, RenewalTimes times)
    : port_(port)
    , find_(std::move(find))
    , times_(times) {}

RouterWorker::~RouterWorker() = default;

void RouterWorker::search() {
    gateway_ = find_();
    emit searched(gateway_ != nullptr);
}

void RouterWorker::forward() {
    if (!gateway_) {
        emit answered({});
        return;
    }
    const PortAnswer answer = ask();
    scheduleRenewal(answer);
    emit answered(answer);
}

PortAnswer RouterWorker::ask() {
    using Outcome = PortAnswer::Outcome;
    const std::optional<QString> said = gateway_->internetAddress();
    if (!said)
        return {Outcome::NoAnswer, {}, {}};
    const InternetAddress internet = ReadInternetAddress(*said);
    if (internet.stop)
        return {*internet.stop, {}, {}};
    PortAnswer answer = gateway_->forward(port_, times_.lease);
    if (answer.outcome == Outcome::Forwarded)
        answer.internetAddress = internet.address.toString();
    return answer;
}

void RouterWorker::scheduleRenewal(const PortAnswer& answer) {
    using Outcome = PortAnswer::Outcome;
    // A router that did not answer, or answered anything but a forwarding, may still hold ours
    // from before; one that gave the port to another computer does not, and that computer's
    // forwarding is not ours to delete at the end.
    const bool granted = answer.outcome == Outcome::Forwarded;
    forwarded_ = granted || (forwarded_ && answer.outcome != Outcome::PortTaken);
    if (!forwarded_ || (granted && answer.lease.count() == 0))
        return;
    if (!renewal_) {
        renewal_ = new QTimer(this);
        renewal_->setSingleShot(true);
        connect(renewal_, &QTimer::timeout, this, &RouterWorker::forward);
    }
    const std::chrono::milliseconds halfLease = std::chrono::milliseconds(answer.lease) / 2;
    renewal_->start(granted ? std::max(halfLease, times_.shortest) : times_.shortest);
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
