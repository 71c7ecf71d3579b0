// SPDX-License-Identifier: MIT
#include "app/localipreport.h"

#include <QApplication>

#include <chrono>

#include "platform/widgets/messagebox.h"
#include "router/homerouter.h"

namespace {

using namespace std::chrono_literals;

// The longest a player waits for the box because of the router.
constexpr std::chrono::milliseconds MaxWait = 2s;
// A box that comes due while another is open waits for that one to close.
constexpr std::chrono::milliseconds BusyRetry = 100ms;

} // namespace

QString LocalIPReport::Text(const QString& localAddress, const std::optional<PortAnswer>& answer,
                            quint16 port) {
    if (!answer)
        return localAddress;
    return localAddress + QLatin1Char('\n') + InternetLines(*answer, port);
}

QString LocalIPReport::InternetLines(const PortAnswer& answer, quint16 port) {
    using Outcome = PortAnswer::Outcome;
    if (answer.ipv6Address.isEmpty())
        return ForwardingLine(answer, port);
    // A router that opened its IPv6 firewall is on the internet: where it names no IPv4 address,
    // it has no public one (a provider's shared address, which some routers will not name).
    PortAnswer ipv4 = answer;
    if (ipv4.outcome == Outcome::NoInternetAddress)
        ipv4.outcome = Outcome::NotPublic;
    return ForwardingLine(ipv4, port) + QLatin1Char('\n') +
           tr("Internet: %1").arg(answer.ipv6Address);
}

QString LocalIPReport::ForwardingLine(const PortAnswer& answer, quint16 port) {
    using Outcome = PortAnswer::Outcome;
    switch (answer.outcome) {
    case Outcome::Forwarded:
        return tr("Internet: %1").arg(answer.internetAddress);
    case Outcome::PortTaken:
        return tr("Internet: port %1 is taken on the router").arg(port);
    case Outcome::NotAllowed:
        return tr("Internet: the router does not forward port %1").arg(port);
    case Outcome::NoInternetAddress:
        return tr("Internet: the router has no internet address");
    case Outcome::NotPublic:
        return tr("Internet: friends outside cannot reach this computer over IPv4");
    case Outcome::NoAnswer:
        break;
    }
    return tr("Internet: the router does not answer");
}

LocalIPReport::LocalIPReport(HomeRouter* router, QObject* parent)
    : QObject(parent)
    , router_(router) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &LocalIPReport::timedOut);
    connect(router_, &HomeRouter::searched, this, &LocalIPReport::searched);
    connect(router_, &HomeRouter::answered, this, &LocalIPReport::answered);
}

void LocalIPReport::show(const QString& localAddress) {
    if (router_->search() == HomeRouter::Search::NotFound) {
        ShowMessage(localAddress);
        return;
    }
    // A press while the box is on its way gives no second box.
    if (waiting_)
        return;
    waiting_ = localAddress;
    deadline_.start(MaxWait);
    if (router_->search() == HomeRouter::Search::Found)
        router_->forward();
}

void LocalIPReport::searched(bool found) {
    if (!deadline_.isActive())
        return;
    if (found)
        router_->forward();
    else
        open(std::nullopt);
}

void LocalIPReport::answered(const PortAnswer& answer) {
    // Renewals answer too; only a box on its way wants to hear.
    if (deadline_.isActive())
        open(answer);
}

void LocalIPReport::timedOut() {
    // A router still searched for may not be there at all: then the address alone, as without.
    if (router_->search() == HomeRouter::Search::Found)
        open(PortAnswer{});
    else
        open(std::nullopt);
}

void LocalIPReport::open(const std::optional<PortAnswer>& answer) {
    deadline_.stop();
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(BusyRetry, this, [this, answer] { open(answer); });
        return;
    }
    const QString text = Text(*waiting_, answer, router_->port());
    waiting_.reset();
    ShowMessage(text);
}
