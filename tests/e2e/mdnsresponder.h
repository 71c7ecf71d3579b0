// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "e2e/ownbus.h"
#include "e2e/waiting.h"
#include "support/command.h"
#include "support/networknamespace.h"

// A computer's mDNS responder as a desktop has it: Debian's avahi-daemon on a system bus of its
// own (a dbus-daemon listening in the test's folder), in the computer's network namespace and,
// so that its pid file and socket are its own, under a /run of its own. It knows the computer by
// `hostName` and speaks only on `interface`, the computer's cable: over IPv6 and, unless told
// otherwise, IPv4, as Debian's responder does; each computer is then found at both addresses.
class MdnsResponder {
public:
    MdnsResponder(const NetworkNamespace& network, const QString& hostName,
                  const QString& interface, bool ipv6)
        : network_(network)
        , hostName_(hostName)
        , interface_(interface)
        , ipv6_(ipv6) {}
    ~MdnsResponder() {
        stopDaemon();
        EndProcess(bus_);
        QDBusConnection::disconnectFromBus(connectionName());
    }
    MdnsResponder(const MdnsResponder&) = delete;
    MdnsResponder& operator=(const MdnsResponder&) = delete;

    // Why this machine cannot have one, or empty.
    static QString Missing() {
        for (const char* tool : {"dbus-daemon", "avahi-daemon", "unshare", "mount"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                               {QStringLiteral("/usr/sbin"),
                                                QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                                                QStringLiteral("/bin")})
                    .isEmpty())
                return QStringLiteral("%1 is not installed (dbus-daemon, avahi-daemon, util-linux, "
                                      "mount)")
                    .arg(QString::fromLatin1(tool));
        return {};
    }

    // The address a program on this computer finds the system bus at.
    QString busAddress() const { return QStringLiteral("unix:path=") + path("bus"); }

    // Starts the bus and the daemon on it; empty once the daemon runs.
    QString start() {
        if (const QString bus = startBus(); !bus.isEmpty())
            return bus;
        return startDaemon();
    }

    // Starts the bus; empty once it answers.
    QString startBus() {
        if (!folder_.isValid())
            return QStringLiteral("no folder for the responder");
        const QString started =
            StartOwnBus(bus_, QStringLiteral("system"), path("bus"), path("bus.conf"),
                        {QStringLiteral("netns"), QStringLiteral("exec"), network_.name()},
                        QProcessEnvironment::systemEnvironment());
        if (!started.isEmpty())
            return started;
        return WaitUntilFine([&] { return ConnectToOwnBus(path("bus"), connectionName()); });
    }

    // Starts the daemon on the bus; empty once it runs with its name registered.
    QString startDaemon() {
        const QString config =
            QStringLiteral("[server]\nhost-name=%1\nuse-ipv4=%3\nuse-ipv6=%4\n"
                           "allow-interfaces=%2\nenable-dbus=yes\n"
                           "[wide-area]\nenable-wide-area=no\n"
                           "[publish]\npublish-workstation=no\n"
                           "publish-hinfo=no\n")
                .arg(hostName_, interface_, ipv6_ ? QStringLiteral("no") : QStringLiteral("yes"),
                     QStringLiteral("yes"));
        if (const QString written = write("avahi-daemon.conf", config); !written.isEmpty())
            return written;
        if (!QDir().mkpath(path("run")))
            return QStringLiteral("cannot make ") + path("run");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
        daemon_ = std::make_unique<QProcess>();
        // Root throughout, with no chroot and no limits of its own: the test's namespaces are
        // its cage.
        const QString started = StartQuietly(
            *daemon_, QStringLiteral("ip"),
            {QStringLiteral("netns"), QStringLiteral("exec"), network_.name(),
             QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
             QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount --bind \"$1\" /run && exec avahi-daemon -f \"$2\" "
                            "--no-drop-root --no-chroot --no-rlimits"),
             QStringLiteral("sh"), path("run"), path("avahi-daemon.conf")},
            environment);
        if (!started.isEmpty())
            return started;
        return WaitUntilFine(
            [&] {
                if (daemon_->state() != QProcess::Running)
                    return QStringLiteral("avahi-daemon ended");
                const QDBusMessage reply =
                    QDBusConnection(connectionName())
                        .call(QDBusMessage::createMethodCall(
                            QStringLiteral("org.freedesktop.Avahi"), QStringLiteral("/"),
                            QStringLiteral("org.freedesktop.Avahi.Server"),
                            QStringLiteral("GetState")));
                // 2: running, its name on the LAN claimed.
                return reply.arguments().value(0).toInt() == 2
                           ? QString()
                           : QStringLiteral("avahi-daemon is not running yet: ") +
                                 reply.errorMessage();
            },
            60000);
    }

    void stopDaemon() { EndProcess(daemon_); }

private:
    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    QString connectionName() const { return QStringLiteral("responder-") + network_.name(); }
    QString write(const char* name, const QString& text) const {
        QFile file(path(name));
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QStringLiteral("cannot write ") + file.fileName();
        return {};
    }

    const NetworkNamespace& network_;
    QString hostName_;
    QString interface_;
    bool ipv6_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> daemon_;
};
