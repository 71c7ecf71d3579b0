// SPDX-License-Identifier: MIT
#include "router/natpmpgateway.h"

#include <QDeadlineTimer>
#include <QHostAddress>

#include <algorithm>

#include <arpa/inet.h>
#include <natpmp.h>
#include <poll.h>

namespace {

// How long one request waits for the router; the library resends meanwhile.
constexpr std::chrono::milliseconds RequestWait{2000};

} // namespace

struct NatPmpGateway::Session {
    natpmp_t natpmp{};
    bool open = false;

    ~Session() {
        if (open)
            closenatpmp(&natpmp);
    }

    // The router's answer to the request just sent: 0, or the library's error, NATPMP_TRYAGAIN
    // when the time ran out.
    int await(natpmpresp_t& response, std::chrono::milliseconds wait) {
        const QDeadlineTimer deadline(wait);
        for (;;) {
            timeval retry{};
            getnatpmprequesttimeout(&natpmp, &retry);
            const qint64 untilRetry = qint64(retry.tv_sec) * 1000 + retry.tv_usec / 1000;
            pollfd readable{natpmp.s, POLLIN, 0};
            ::poll(&readable, 1,
                   static_cast<int>(std::clamp<qint64>(
                       std::min(untilRetry, deadline.remainingTime()), 0, wait.count())));
            const int read = readnatpmpresponseorretry(&natpmp, &response);
            if (read != NATPMP_TRYAGAIN || deadline.hasExpired())
                return read;
        }
    }

    // The router's internet address; null when it did not say.
    QHostAddress internetAddress(std::chrono::milliseconds wait) {
        natpmpresp_t response{};
        if (sendpublicaddressrequest(&natpmp) < 0 || await(response, wait) != 0 ||
            response.type != NATPMP_RESPTYPE_PUBLICADDRESS)
            return {};
        return QHostAddress(ntohl(response.pnu.publicaddress.addr.s_addr));
    }
};

NatPmpGateway::NatPmpGateway(std::unique_ptr<Session> session)
    : session_(std::move(session)) {}

NatPmpGateway::~NatPmpGateway() = default;

std::unique_ptr<Gateway> NatPmpGateway::Find(std::chrono::milliseconds wait,
                                             const QHostAddress& gateway) {
    auto session = std::make_unique<Session>();
    if (initnatpmp(&session->natpmp, 1, htonl(gateway.toIPv4Address())) < 0)
        return nullptr;
    session->open = true;
    if (session->internetAddress(wait).isNull())
        return nullptr;
    return std::unique_ptr<Gateway>(new NatPmpGateway(std::move(session)));
}

std::optional<QString> NatPmpGateway::internetAddress() {
    const QHostAddress internet = session_->internetAddress(RequestWait);
    if (internet.isNull())
        return std::nullopt;
    return internet.toString();
}

PortAnswer NatPmpGateway::forward(quint16 port, std::chrono::seconds lease) {
    using Outcome = PortAnswer::Outcome;
    natpmpresp_t response{};
    if (sendnewportmappingrequest(&session_->natpmp, NATPMP_PROTOCOL_TCP, port, port,
                                  static_cast<uint32_t>(lease.count())) < 0)
        return {Outcome::NoAnswer, {}, {}};
    const int read = session_->await(response, RequestWait);
    if (read == NATPMP_ERR_NOTAUTHORIZED || read == NATPMP_ERR_OUTOFRESOURCES)
        return {Outcome::NotAllowed, {}, {}};
    if (read != 0 || response.type != NATPMP_RESPTYPE_TCPPORTMAPPING)
        return {Outcome::NoAnswer, {}, {}};
    // A router whose port is taken offers another one, which a friend would not know to call.
    if (response.pnu.newportmapping.mappedpublicport != port) {
        remove(port);
        return {Outcome::PortTaken, {}, {}};
    }
    return {Outcome::Forwarded, {}, std::chrono::seconds(response.pnu.newportmapping.lifetime)};
}

void NatPmpGateway::remove(quint16 port) {
    // A lifetime of zero deletes what this computer mapped from its port.
    natpmpresp_t response{};
    if (sendnewportmappingrequest(&session_->natpmp, NATPMP_PROTOCOL_TCP, port, 0, 0) >= 0)
        session_->await(response, RequestWait);
}
