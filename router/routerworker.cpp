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
    PortAnswer answer = ask();
    answer.ipv6Address = askPinhole();
    scheduleRenewal(answer);
    emit answered(answer);
}

QString RouterWorker::askPinhole() {
    // One that stands is renewed; one the router has forgotten (it restarted), or none yet, is
    // asked for.
    if (pinhole_ && gateway_->renewPinhole(times_.lease))
        return *pinhole_;
    const std::optional<QString> opened = gateway_->openPinhole(port_, times_.lease);
    // One unanswered may still stand: it is closed at the end all the same.
    if (opened)
        pinhole_ = opened;
    return opened.value_or(QString());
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
    std::optional<std::chrono::milliseconds> due;
    if (forwarded_ && !(granted && answer.lease.count() == 0)) {
        const std::chrono::milliseconds halfLease = std::chrono::milliseconds(answer.lease) / 2;
        due = granted ? std::max(halfLease, times_.shortest) : times_.shortest;
    }
    // The pinhole lasts the lease asked for; both are renewed together, when the first is due.
    if (pinhole_) {
        const std::chrono::milliseconds halfLease = std::chrono::milliseconds(times_.lease) / 2;
        const std::chrono::milliseconds pinholeDue =
            answer.ipv6Address.isEmpty() ? times_.shortest : std::max(halfLease, times_.shortest);
        due = std::min(due.value_or(pinholeDue), pinholeDue);
    }
    if (!due)
        return;
    if (!renewal_) {
        renewal_ = new QTimer(this);
        renewal_->setSingleShot(true);
        connect(renewal_, &QTimer::timeout, this, &RouterWorker::forward);
    }
    renewal_->start(*due);
}

void RouterWorker::end() {
    if (renewal_)
        renewal_->stop();
    if (gateway_ && pinhole_)
        gateway_->closePinhole();
    pinhole_.reset();
    if (gateway_ && forwarded_)
        gateway_->remove(port_);
    forwarded_ = false;
    gateway_.reset();
    // Only now: a loop told to quit earlier might drop this very call.
    thread()->quit();
}
