// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

#include "support/command.h"

// A dbus-daemon of the test's own, a system or a session bus, listening at `socket` under the
// configuration it writes to `config`. `prefix` is the command it runs under (the computer's
// network namespace and whatever cage the caller puts it in). Empty once it has started.
inline QString StartOwnBus(std::unique_ptr<QProcess>& bus, const QString& type,
                           const QString& socket, const QString& config, const QStringList& prefix,
                           const QProcessEnvironment& environment) {
    QFile file(config);
    const QByteArray text = QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%1</type>
  <listen>unix:path=%2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)")
                                .arg(type, socket)
                                .toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QStringLiteral("cannot write ") + config;
    file.close();
    bus = std::make_unique<QProcess>();
    return StartQuietly(*bus, QStringLiteral("ip"),
                        prefix + QStringList{QStringLiteral("dbus-daemon"),
                                             QStringLiteral("--config-file=") + config,
                                             QStringLiteral("--nofork"),
                                             QStringLiteral("--nopidfile")},
                        environment);
}

// Connects as `connection` to the bus at `socket`; empty once it answers, and otherwise the
// connection is dropped again so that the next try starts afresh.
inline QString ConnectToOwnBus(const QString& socket, const QString& connection) {
    if (QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket, connection)
            .isConnected())
        return {};
    QDBusConnection::disconnectFromBus(connection);
    return QStringLiteral("the bus at %1 does not answer").arg(socket);
}
