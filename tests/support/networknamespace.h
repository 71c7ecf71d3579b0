// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/command.h"
#include "support/firstproblem.h"

// Why this machine cannot give a test a network and a mount namespace of its own, or empty when
// it can: tried for real, in a child process that ends at once, so nothing here changes. Root is
// not enough inside a container that forbids them.
QString NamespacesUnavailable();

// Puts this process on a network of its own, with nothing but loopback (127.0.0.1 and ::1), and
// gives it `hosts` as its hosts file: names resolve as the test says, and nothing it does can
// reach another computer. Only before the first thread starts (a process with threads cannot
// take a mount namespace), so before QApplication. Empty on success, else why not.
QString EnterOwnNetwork(const QByteArray& hosts);

// Sets a value under /proc/sys of this process's network, e.g. "net/ipv6/conf/all/disable_ipv6";
// empty on success.
QString SetNetworkValue(const QString& key, const QByteArray& value);

// A network namespace of our own: a computer's network stack with only what we put in it, so
// a copy of the program there listens on port 1024 as on a computer of its own. The name holds
// the test's process id, so that runs side by side never meet and one left behind by a killed
// run can be recognised and removed.
class NetworkNamespace {
public:
    explicit NetworkNamespace(const QString& tag)
        : name_(QStringLiteral("%1%2-%3")
                    .arg(Prefix())
                    .arg(QCoreApplication::applicationPid())
                    .arg(tag)) {}
    ~NetworkNamespace() {
        if (created_)
            RunCommand(QStringLiteral("ip"),
                       {QStringLiteral("netns"), QStringLiteral("delete"), name_});
        QDir(Settings(name_)).removeRecursively();
    }
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const QString& name() const { return name_; }

    // Creates the namespace with its loopback up; empty on success, else why not.
    QString create() {
        const CommandResult made = RunCommand(
            QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), name_});
        if (!made.ok())
            return made.failure;
        created_ = true;
        return ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                   QStringLiteral("up")});
    }

    // Runs `ip` inside the namespace; empty on success.
    QString ip(const QStringList& arguments) const {
        return RunCommand(QStringLiteral("ip"),
                          QStringList{QStringLiteral("-n"), name_} + arguments)
            .failure;
    }

    // The hosts file of programs started in this namespace (`ip netns exec` puts it over
    // /etc/hosts): the names the computer knows without asking anyone. Empty on success.
    QString setHosts(const QByteArray& lines) const {
        QFile file(Settings(name_) + QStringLiteral("/hosts"));
        if (!QDir().mkpath(Settings(name_)) || !file.open(QIODevice::WriteOnly) ||
            file.write(lines) != lines.size())
            return QStringLiteral("cannot write ") + file.fileName();
        return {};
    }

    // Sets a sysctl of this namespace's own network stack, e.g. "net/ipv4/tcp_wmem".
    QString setKernelValue(const QString& key, const QString& value) const {
        return RunCommand(QStringLiteral("ip"),
                          {QStringLiteral("netns"), QStringLiteral("exec"), name_,
                           QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("echo \"$1\" > /proc/sys/%1").arg(key),
                           QStringLiteral("sh"), value})
            .failure;
    }

    // A cable between two namespaces: a veth pair with one address at each end, IPv4 or IPv6
    // (usable at once: no duplicate detection). A namespace with two cables needs other names for
    // the ends of the second.
    static QString Link(const NetworkNamespace& a, const QString& addressA,
                        const NetworkNamespace& b, const QString& addressB,
                        const QString& endA = QStringLiteral("tva"),
                        const QString& endB = QStringLiteral("tvb")) {
        const auto add = [](const QString& address, const QString& end) {
            QStringList arguments{QStringLiteral("addr"), QStringLiteral("add"), address,
                                  QStringLiteral("dev"), end};
            if (address.contains(QLatin1Char(':')))
                arguments << QStringLiteral("nodad");
            return arguments;
        };
        return FirstProblem({[&] {
                                 return a.ip({QStringLiteral("link"), QStringLiteral("add"), endA,
                                              QStringLiteral("type"), QStringLiteral("veth"),
                                              QStringLiteral("peer"), QStringLiteral("name"), endB,
                                              QStringLiteral("netns"), b.name()});
                             },
                             [&] { return a.ip(add(addressA, endA)); },
                             [&] { return b.ip(add(addressB, endB)); },
                             [&] {
                                 return a.ip({QStringLiteral("link"), QStringLiteral("set"), endA,
                                              QStringLiteral("up")});
                             },
                             [&] {
                                 return b.ip({QStringLiteral("link"), QStringLiteral("set"), endB,
                                              QStringLiteral("up")});
                             }});
    }

    // Moves the calling thread, and every thread it starts from then on, into this namespace;
    // empty on success.
    QString enterThisThread() const {
        const int there = open();
        const bool moved = there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
        if (there >= 0)
            ::close(there);
        return moved ? QString() : QStringLiteral("cannot join ") + name_;
    }

    // A socket that lives in this namespace, whatever thread later uses it; -1 on failure.
    int socket(int type = SOCK_STREAM, int family = AF_INET) const {
        const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there = open();
        int made = -1;
        if (own >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
            made = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::setns(own, CLONE_NEWNET) != 0)
                qFatal("cannot return to the test's own network namespace");
        }
        if (own >= 0)
            ::close(own);
        if (there >= 0)
            ::close(there);
        return made;
    }

    // Removes namespaces that runs killed before they could clean up left behind.
    static void RemoveStale() {
        const CommandResult list =
            RunCommand(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        const QRegularExpression ours(QStringLiteral("^(%1(\\d+)-\\S+)").arg(Prefix()));
        for (const QString& line : QString::fromLocal8Bit(list.output).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = ours.match(line);
            if (!match.hasMatch())
                continue;
            const pid_t owner = match.captured(2).toInt();
            if (::kill(owner, 0) != 0 && errno == ESRCH)
                RunCommand(QStringLiteral("ip"),
                           {QStringLiteral("netns"), QStringLiteral("delete"), match.captured(1)});
        }
        const QDir settings(QStringLiteral("/etc/netns"));
        for (const QString& name : settings.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QRegularExpressionMatch match = ours.match(name);
            if (match.hasMatch() && ::kill(match.captured(2).toInt(), 0) != 0 && errno == ESRCH)
                QDir(Settings(name)).removeRecursively();
        }
    }

private:
    int open() const {
        return ::open(("/run/netns/" + name_.toLocal8Bit()).constData(), O_RDONLY | O_CLOEXEC);
    }
    static QString Prefix() { return QStringLiteral("tavlinor-e2e-"); }
    static QString Settings(const QString& name) { return QStringLiteral("/etc/netns/") + name; }

    QString name_;
    bool created_ = false;
};
