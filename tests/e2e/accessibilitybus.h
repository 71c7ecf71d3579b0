// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "e2e/ownbus.h"
#include "e2e/waiting.h"
#include "support/command.h"
#include "support/networknamespace.h"

// The accessibility bus a desktop's screen reader listens on, on a computer of the test's own: a
// session bus of its own (a dbus-daemon listening in the test's folder) with Debian's
// at-spi-bus-launcher on it, which starts the accessibility bus and its registry. Both run in
// the computer's network namespace and in a process namespace of their own, so that nothing they
// start outlives them. What a screen reader reads there is asked with pyatspi (atspiprobe.py).
class AccessibilityBus {
public:
    explicit AccessibilityBus(const NetworkNamespace& network)
        : network_(network)
        , connectionName_(QStringLiteral("a11y-") + network.name()) {}
    ~AccessibilityBus() {
        EndProcess(launcher_);
        EndProcess(bus_);
        QDBusConnection::disconnectFromBus(connectionName());
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    static QString Launcher() { return QStringLiteral("/usr/libexec/at-spi-bus-launcher"); }
    static QString Python() { return QStringLiteral("/usr/bin/python3"); }
    static QString Probe() { return QStringLiteral(TAVLINOR_SOURCE "/tests/e2e/atspiprobe.py"); }

    // Why this machine cannot have one, or empty.
    static QString Missing() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed (dbus-daemon)");
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            return QStringLiteral("unshare is not installed (util-linux)");
        if (!QFileInfo(Launcher()).isExecutable())
            return QStringLiteral("at-spi-bus-launcher is not installed (at-spi2-core)");
        if (!RunCommand(Python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}).ok())
            return QStringLiteral("pyatspi is not installed (python3-pyatspi)");
        return {};
    }

    // What a program on this computer needs to find the bus.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("HOME"), path("home"));
        return environment;
    }
    QString busAddress() const { return QStringLiteral("unix:path=") + path("bus"); }

    // Starts both; empty once the accessibility bus is there to be found.
    QString start(const QString& display) {
        if (!folder_.isValid())
            return QStringLiteral("no folder for the accessibility bus");
        QDir(folder_.path()).mkpath(QStringLiteral("home"));
        QDir(folder_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        QString started = StartOwnBus(bus_, QStringLiteral("session"), path("bus"),
                                      path("bus.conf"), inNamespace({}), environment);
        if (!started.isEmpty())
            return started;
        launcher_ = std::make_unique<QProcess>();
        started = StartQuietly(*launcher_, QStringLiteral("ip"),
                               inNamespace({Launcher(), QStringLiteral("--launch-immediately")}),
                               environment);
        if (!started.isEmpty())
            return started;
        return WaitUntilFine([&] {
            if (const QString connected = ConnectToOwnBus(path("bus"), connectionName());
                !connected.isEmpty())
                return connected;
            QDBusConnection bus(connectionName());
            const QDBusMessage answer =
                bus.call(QDBusMessage::createMethodCall(
                             QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                         QDBus::Block, 2000);
            return answer.type() == QDBusMessage::ReplyMessage
                       ? QString()
                       : QStringLiteral("no accessibility bus: ") + answer.errorMessage();
        });
    }

    // What the probe prints for `arguments`, read as JSON; `problem` says why there is none.
    QJsonDocument probe(const QStringList& arguments, const QString& display,
                        QString& problem) const {
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        const QStringList command = QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                                network_.name(), Python(), Probe()} +
                                    arguments;
        const CommandResult result = RunCommand(QStringLiteral("ip"), command, 20000, environment);
        if (!result.ok()) {
            problem = result.failure;
            return {};
        }
        const QJsonDocument read = QJsonDocument::fromJson(result.output);
        if (read.isNull())
            problem = QStringLiteral("the probe printed no JSON: ") +
                      QString::fromUtf8(result.output + result.errors);
        else if (read.isObject() && read.object().contains(QStringLiteral("problem")))
            problem = read.object().value(QStringLiteral("problem")).toString();
        return read;
    }

    // The probe that prints each name a cell is given; started, it has printed "ready".
    std::unique_ptr<QProcess> watch(const QString& display, QString& problem) const {
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        auto watcher = std::make_unique<QProcess>();
        watcher->setProgram(QStringLiteral("ip"));
        watcher->setArguments({QStringLiteral("netns"), QStringLiteral("exec"), network_.name(),
                               Python(), Probe(), QStringLiteral("watch")});
        watcher->setProcessEnvironment(environment);
        watcher->setStandardInputFile(QProcess::nullDevice());
        DieWithParent(*watcher);
        watcher->start();
        if (!watcher->waitForStarted(10000)) {
            problem = QStringLiteral("the watching probe did not start");
            return nullptr;
        }
        QByteArray said;
        problem = WaitUntilFine([&] {
            said += watcher->readAllStandardOutput();
            return said.startsWith("ready\n") ? QString()
                                              : QStringLiteral("the watching probe is not ready");
        });
        if (!problem.isEmpty())
            return nullptr;
        return watcher;
    }

private:
    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    const QString& connectionName() const { return connectionName_; }
    // In the computer's network and in a process namespace of its own, whose processes all end
    // with the one that started them.
    QStringList inNamespace(const QStringList& command) const {
        return QStringList{
                   QStringLiteral("netns"),       QStringLiteral("exec"),  network_.name(),
                   QStringLiteral("unshare"),     QStringLiteral("--pid"), QStringLiteral("--fork"),
                   QStringLiteral("--kill-child")} +
               command;
    }

    const NetworkNamespace& network_;
    const QString connectionName_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> launcher_;
};
