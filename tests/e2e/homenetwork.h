// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "e2e/waiting.h"
#include "support/command.h"
#include "support/firstproblem.h"
#include "support/networknamespace.h"

// What the home router does, as its owner set it up.
struct RouterSettings {
    bool upnp = true;
    bool natPmp = true;
    // The outside ports the LAN's computers may have forwarded; none when empty.
    QByteArray allowedPorts = "1024-65535";
    // What the router's UPnP does over IPv6, where IPv6 is routed all the same: nothing; answer
    // as an IGD of the first version, which has no IPv6 firewall control; or let the LAN's
    // computers open its IPv6 firewall (the WANIPv6FirewallControl service).
    enum class Ipv6Upnp { Off, NoFirewallControl, FirewallControl };
    Ipv6Upnp ipv6 = Ipv6Upnp::Off;
    // The router's IPv4 address on its internet cable; HomeNetwork::InternetAddress() when empty.
    QString internetAddress = QString();
};

// A home behind a router, and the internet outside it, all in network namespaces of the test's
// own: the home computer and a neighbour on one LAN (a bridge in the router), the router with
// NAT (nftables masquerade) and Debian's miniupnpd, and a computer outside. IPv6 is routed with
// global addresses at both ends, and the router's firewall refuses new calls from outside. Nothing
// here sends a packet beyond these namespaces.
class HomeNetwork {
public:
    // miniupnpd refuses the documentation and shared ranges as reserved ("Port forwarding is
    // impossible"); a router must have a public address. This one exists only on the cable
    // between the router and the outside computer, inside the test's namespaces.
    static QString InternetAddress() { return QStringLiteral("203.0.114.1"); }
    static QString OutsideAddress() { return QStringLiteral("203.0.114.2"); }
    static QString RouterLanAddress() { return QStringLiteral("10.199.2.1"); }
    static QString HomeAddress() { return QStringLiteral("10.199.2.2"); }
    static QString NeighbourAddress() { return QStringLiteral("10.199.2.3"); }
    // A provider's shared address (carrier-grade NAT), as a router behind one has it.
    static QString SharedInternetAddress() { return QStringLiteral("100.64.0.1"); }
    // IPv6 documentation prefixes, one for the home's LAN, one for the cable outside.
    static QString RouterLanIPv6Address() { return QStringLiteral("2001:db8:1::1"); }
    static QString HomeIPv6Address() { return QStringLiteral("2001:db8:1::2"); }
    static QString NeighbourIPv6Address() { return QStringLiteral("2001:db8:1::3"); }
    static QString InternetIPv6Address() { return QStringLiteral("2001:db8:2::1"); }
    static QString OutsideIPv6Address() { return QStringLiteral("2001:db8:2::2"); }

    HomeNetwork()
        : home_(QStringLiteral("home"))
        , neighbour_(QStringLiteral("nbr"))
        , router_(QStringLiteral("rtr"))
        , outside_(QStringLiteral("out")) {}
    ~HomeNetwork() { stopRouter(); }
    HomeNetwork(const HomeNetwork&) = delete;
    HomeNetwork& operator=(const HomeNetwork&) = delete;

    // Why this machine cannot have such a network, or empty when it can.
    static QString Missing() {
        for (const char* tool : {"ip", "nft", "upnpc", "natpmpc"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed (iproute2, nftables, miniupnpc, "
                                      "natpmpc)")
                    .arg(QString::fromLatin1(tool));
        if (!QFileInfo(Daemon()).isExecutable())
            return Daemon() + QStringLiteral(" is not installed (miniupnpd-nftables)");
        return {};
    }

    // Why a suite cannot be the home computer here, or empty when it can.
    static QString MissingForHomeComputer() {
        if (::geteuid() != 0)
            return QStringLiteral("network namespaces need root");
        if (const QString unavailable = NamespacesUnavailable(); !unavailable.isEmpty())
            return unavailable;
        return Missing();
    }

    // Makes the network and moves the calling thread home: the suite is the home computer from
    // then on. Empty on success.
    QString becomeHomeComputer() {
        if (const QString made = create(); !made.isEmpty())
            return made;
        return moveThisThreadHome();
    }

    // Makes the namespaces, the cables and the router's NAT; empty on success.
    QString create() {
        if (!folder_.isValid())
            return QStringLiteral("no folder for the router's settings");
        NetworkNamespace::RemoveStale();
        for (NetworkNamespace* net : {&home_, &neighbour_, &router_, &outside_})
            if (const QString problem = net->create(); !problem.isEmpty())
                return problem;
        const QString lan = QStringLiteral("tvbr");
        return FirstProblem(
            {[&] {
                 return router_.ip({"link", "add", lan, "type", "bridge"});
             },
             [&] {
                 return router_.ip({"addr", "add", RouterLanAddress() + "/24", "dev", lan});
             },
             [&] {
                 return router_.ip(
                     {"addr", "add", RouterLanIPv6Address() + "/64", "dev", lan, "nodad"});
             },
             [&] {
                 return router_.ip({"link", "set", lan, "up"});
             },
             // Searches reach every computer on the LAN, as on a home switch, whether or not
             // the bridge has seen it join the group yet.
             [&] {
                 return router_.ip({"link", "set", lan, "type", "bridge", "mcast_snooping", "0"});
             },
             [&] {
                 return plugIntoLan(home_, "tvlan1", "tvhome", HomeAddress(), HomeIPv6Address());
             },
             [&] {
                 return plugIntoLan(neighbour_, "tvlan2", "tvnbr", NeighbourAddress(),
                                    NeighbourIPv6Address());
             },
             [&] {
                 return NetworkNamespace::Link(router_, InternetAddress() + "/24", outside_,
                                               OutsideAddress() + "/24", QStringLiteral("tvwan"),
                                               QStringLiteral("tvout"));
             },
             [&] {
                 return router_.ip(
                     {"addr", "add", InternetIPv6Address() + "/64", "dev", "tvwan", "nodad"});
             },
             [&] {
                 return outside_.ip(
                     {"addr", "add", OutsideIPv6Address() + "/64", "dev", "tvout", "nodad"});
             },
             [&] {
                 return outside_.ip(
                     {"-6", "route", "add", "default", "via", InternetIPv6Address()});
             },
             [&] { return router_.setKernelValue("net/ipv4/ip_forward", "1"); },
             [&] { return router_.setKernelValue("net/ipv6/conf/all/forwarding", "1"); },
             [&] {
                 return nft({"-f", writeFile("rules.nft", Rules())});
             }});
    }

    // Starts miniupnpd on the router and waits until it listens; empty on success.
    // The router comes up as new: nothing forwarded, nothing kept from before.
    QString startRouter(const RouterSettings& settings) {
        stopRouter();
        QFile::remove(folder_.filePath(QStringLiteral("leases")));
        const QString flushed = FirstProblem(
            {[&] {
                 return nft({"flush", "chain", "inet", "filter", "miniupnpd"});
             },
             [&] {
                 return nft({"flush", "chain", "inet", "nat", "prerouting_miniupnpd"});
             },
             [&] {
                 return nft({"flush", "chain", "inet", "nat", "postrouting_miniupnpd"});
             }});
        if (!flushed.isEmpty())
            return flushed;
        const QString internet =
            settings.internetAddress.isEmpty() ? InternetAddress() : settings.internetAddress;
        const QString readdressed =
            FirstProblem({[&] {
                              return router_.ip({"-4", "addr", "flush", "dev", "tvwan"});
                          },
                          [&] {
                              return router_.ip({"addr", "add", internet + "/24", "dev", "tvwan"});
                          }});
        if (!readdressed.isEmpty())
            return readdressed;
        const QString config = writeFile("miniupnpd.conf", Config(settings, folder_.path()));
        daemon_ = std::make_unique<QProcess>();
        daemon_->setProgram(QStringLiteral("ip"));
        daemon_->setArguments({"netns", "exec", router_.name(), Daemon(), "-d", "-f", config, "-P",
                               folder_.filePath("miniupnpd.pid")});
        daemon_->setStandardInputFile(QProcess::nullDevice());
        daemon_->setStandardOutputFile(log());
        daemon_->setStandardErrorFile(log());
        DieWithParent(*daemon_);
        daemon_->start();
        if (!daemon_->waitForStarted(10000))
            return QStringLiteral("miniupnpd did not start: ") + daemon_->errorString();
        // Ready once its sockets are there: SSDP, then HTTP, then NAT-PMP.
        const QString awaited = settings.natPmp ? QStringLiteral("Listening for NAT-PMP")
                                                : QStringLiteral("HTTP listening on port");
        return WaitUntilFine(
            [&] {
                if (daemon_->state() != QProcess::Running)
                    return QStringLiteral("miniupnpd ended: ") + routerLog();
                return routerLog().contains(awaited)
                           ? QString()
                           : QStringLiteral("miniupnpd does not listen: ") + routerLog();
            },
            30000);
    }

    void stopRouter() { EndProcess(daemon_); }

    QString routerLog() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // The router's forwarding rules for `port`, as nftables holds them: one line per computer
    // the port leads to, e.g. "... tcp dport 1024 dnat ip to 10.199.2.2:1024".
    QStringList forwardingsOf(quint16 port) const {
        QStringList found;
        for (const QString& rule : rules())
            if (rule.contains(QStringLiteral("dport %1 dnat").arg(port)))
                found << rule;
        return found;
    }
    // Every forwarding of the router that leads to `computer`, whatever the port.
    QStringList forwardingsTo(const QString& computer) const {
        QStringList found;
        for (const QString& rule : rules())
            if (rule.contains(QStringLiteral(" to %1:").arg(computer)))
                found << rule;
        return found;
    }
    // Whether the router sends `port` to `computer`.
    bool forwards(quint16 port, const QString& computer) const {
        const QString target = QStringLiteral(" to %1:%2").arg(computer).arg(port);
        for (const QString& rule : forwardingsOf(port))
            if (rule.endsWith(target))
                return true;
        return false;
    }

    // The router's IPv6 pinholes to `port`, as nftables holds them: one line per computer the
    // firewall lets that port in to. nftables shows the address as the raw bytes of the IPv6
    // header's destination field, "@nh,192,128 0x20010db8...".
    QStringList pinholesOf(quint16 port) const {
        QStringList found;
        for (const QString& rule : filterRules())
            if (rule.contains(QStringLiteral("@nh,192,128")) &&
                rule.contains(QStringLiteral("dport %1 ").arg(port)))
                found << rule;
        return found;
    }
    // Whether the router's firewall lets `port` in to the IPv6 address `computer`.
    bool pinholes(quint16 port, const QString& computer) const {
        const Q_IPV6ADDR bytes = QHostAddress(computer).toIPv6Address();
        const QString field =
            QStringLiteral("@nh,192,128 0x") +
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.c), 16).toHex());
        for (const QString& rule : pinholesOf(port))
            if (rule.contains(field))
                return true;
        return false;
    }

    // The neighbour asks the router for `port` with Debian's own clients; empty on success.
    QString neighbourTakes(quint16 port, const RouterSettings& settings) const {
        const QString number = QString::number(port);
        const CommandResult asked =
            settings.upnp
                ? RunCommand(QStringLiteral("ip"),
                             {"netns", "exec", neighbour_.name(), "upnpc", "-e", "neighbour", "-a",
                              NeighbourAddress(), number, number, "TCP", "3600"},
                             30000)
                : RunCommand(QStringLiteral("ip"),
                             {"netns", "exec", neighbour_.name(), "natpmpc", "-a", number, number,
                              "tcp", "3600"},
                             30000);
        if (!asked.ok())
            return asked.failure;
        return WaitUntilFine([&] {
            return forwards(port, NeighbourAddress())
                       ? QString()
                       : QStringLiteral("the neighbour's forwarding is not there: ") +
                             QString::fromLocal8Bit(asked.output + asked.errors);
        });
    }

    // Moves the calling thread, and every thread it starts from then on, onto the home
    // computer's network: a test that does so is the home computer. Empty on success.
    QString moveThisThreadHome() const { return home_.enterThisThread(); }

    const NetworkNamespace& home() const { return home_; }
    const NetworkNamespace& neighbour() const { return neighbour_; }
    const NetworkNamespace& router() const { return router_; }
    const NetworkNamespace& outside() const { return outside_; }

private:
    static QString Daemon() { return QStringLiteral("/usr/sbin/miniupnpd"); }

    // A home router's firewall: what comes from outside passes only where miniupnpd opened it.
    // miniupnpd adds its rules to the chains named in its settings, which must be there first.
    // A new IPv6 call from outside is refused rather than dropped in silence, so that a call the
    // firewall stops fails at once instead of after the caller's timeout.
    static QByteArray Rules() {
        return "table inet filter {\n"
               "  chain forward {\n"
               "    type filter hook forward priority 0; policy drop;\n"
               "    ct state established,related accept\n"
               "    iifname \"tvbr\" accept\n"
               "    jump miniupnpd\n"
               "    meta nfproto ipv6 reject with icmpv6 type admin-prohibited\n"
               "  }\n"
               "  chain miniupnpd {\n"
               "  }\n"
               "}\n"
               "table inet nat {\n"
               "  chain prerouting {\n"
               "    type nat hook prerouting priority -100; policy accept;\n"
               "    jump prerouting_miniupnpd\n"
               "  }\n"
               "  chain postrouting {\n"
               "    type nat hook postrouting priority 100; policy accept;\n"
               "    jump postrouting_miniupnpd\n"
               "    oifname \"tvwan\" masquerade\n"
               "  }\n"
               "  chain prerouting_miniupnpd {\n"
               "  }\n"
               "  chain postrouting_miniupnpd {\n"
               "  }\n"
               "}\n";
    }

    static QByteArray Ipv6Config(RouterSettings::Ipv6Upnp ipv6) {
        using Ipv6Upnp = RouterSettings::Ipv6Upnp;
        switch (ipv6) {
        case Ipv6Upnp::Off:
            break;
        case Ipv6Upnp::NoFirewallControl:
            return "ext_ifname6=tvwan\nforce_igd_desc_v1=yes\n";
        case Ipv6Upnp::FirewallControl:
            return "ext_ifname6=tvwan\n";
        }
        return "ipv6_disable=yes\n";
    }

    static QByteArray Config(const RouterSettings& settings, const QString& folder) {
        const auto yes = [](bool on) {
            return on ? QByteArray("yes") : QByteArray("no");
        };
        // Everything it keeps stays in the test's folder. It finds the LAN's global IPv6 address
        // itself: given one as ipv6_listening_ip it would answer HTTP over IPv6 alone.
        return "ext_ifname=tvwan\n"
               "listening_ip=tvbr\n" +
               Ipv6Config(settings.ipv6) +
               "http_port=0\n"
               "enable_upnp=" +
               yes(settings.upnp) + "\nenable_natpmp=" + yes(settings.natPmp) +
               "\n"
               "secure_mode=yes\n"
               "system_uptime=yes\n"
               "uuid=3c3e9c2a-7d0e-4a55-9b1f-0d2f6c1e7a10\n"
               "upnp_table_name=filter\n"
               "upnp_nat_table_name=nat\n"
               "upnp_forward_chain=miniupnpd\n"
               "upnp_nat_chain=prerouting_miniupnpd\n"
               "upnp_nat_postrouting_chain=postrouting_miniupnpd\n"
               "lease_file=" +
               folder.toLocal8Bit() + "/leases\n" +
               (settings.allowedPorts.isEmpty()
                    ? QByteArray()
                    : "allow " + settings.allowedPorts + " 10.199.2.0/24 1024-65535\n") +
               "deny 0-65535 0.0.0.0/0 0-65535\n";
    }

    QString plugIntoLan(const NetworkNamespace& computer, const QString& routerEnd,
                        const QString& computerEnd, const QString& address,
                        const QString& ipv6Address) {
        return FirstProblem(
            {[&] {
                 return router_.ip({"link", "add", routerEnd, "type", "veth", "peer", "name",
                                    computerEnd, "netns", computer.name()});
             },
             [&] {
                 return router_.ip({"link", "set", routerEnd, "master", "tvbr", "up"});
             },
             [&] {
                 return computer.ip({"addr", "add", address + "/24", "dev", computerEnd});
             },
             [&] {
                 return computer.ip(
                     {"addr", "add", ipv6Address + "/64", "dev", computerEnd, "nodad"});
             },
             [&] {
                 return computer.ip({"link", "set", computerEnd, "up"});
             },
             [&] {
                 return computer.ip({"route", "add", "default", "via", RouterLanAddress()});
             },
             [&] {
                 return computer.ip(
                     {"-6", "route", "add", "default", "via", RouterLanIPv6Address()});
             }});
    }

    // The lines of the chain where miniupnpd keeps its forwardings.
    QStringList rules() const { return chainLines("nat", "prerouting_miniupnpd", " dnat "); }

    // The lines of the chain where miniupnpd keeps what its firewall lets in.
    QStringList filterRules() const { return chainLines("filter", "miniupnpd", " accept"); }

    // The lines of the router's chain `chain` in `table` that hold `marker`.
    QStringList chainLines(const char* table, const char* chain, const char* marker) const {
        const CommandResult listed =
            RunCommand(QStringLiteral("ip"), {"netns", "exec", router_.name(), "nft", "list",
                                              "chain", "inet", table, chain});
        QStringList lines;
        for (const QByteArray& line : listed.output.split('\n'))
            if (line.contains(marker))
                lines << QString::fromLatin1(line.trimmed());
        return lines;
    }

    QString nft(const QStringList& arguments) const {
        return RunCommand(QStringLiteral("ip"),
                          QStringList{"netns", "exec", router_.name(), "nft"} + arguments)
            .failure;
    }

    QString writeFile(const QString& name, const QByteArray& content) const {
        QFile file(folder_.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return file.fileName();
    }

    QString log() const { return folder_.filePath(QStringLiteral("miniupnpd.log")); }

    QTemporaryDir folder_;
    NetworkNamespace home_;
    NetworkNamespace neighbour_;
    NetworkNamespace router_;
    NetworkNamespace outside_;
    std::unique_ptr<QProcess> daemon_;
};
