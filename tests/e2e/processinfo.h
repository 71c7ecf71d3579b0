// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

// What the kernel tells of a running process through /proc: what a test of the real program
// measures it by, from outside.
class ProcessInfo {
public:
    explicit ProcessInfo(qint64 pid)
        : root_(QStringLiteral("/proc/%1/").arg(pid)) {}

    // The most memory it has had resident so far (VmHWM), in KiB; -1 when unknown.
    qint64 peakMemoryKiB() const { return statusField("VmHWM:"); }
    qint64 memoryKiB() const { return statusField("VmRSS:"); }

    // Descriptors it holds now.
    qsizetype openDescriptors() const {
        return QDir(root_ + QStringLiteral("fd"))
            .entryList(QDir::NoDotAndDotDot | QDir::System)
            .size();
    }

    // Its soft and hard limits of open files, as "1024 4096".
    QString openFileLimits() const {
        for (const QString& line : read(QStringLiteral("limits")).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Max open files")))
                return line.mid(14).simplified().section(QLatin1Char(' '), 0, 1);
        return {};
    }

    // Processor time it has had so far, user and system, in seconds.
    double processorSeconds() const {
        // The command name may hold spaces; the fields after it do not.
        const QString stat = read(QStringLiteral("stat"));
        const QStringList fields =
            stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() < 13)
            return -1;
        return (fields[11].toDouble() + fields[12].toDouble()) / ::sysconf(_SC_CLK_TCK);
    }

private:
    QString read(const QString& name) const {
        QFile file(root_ + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    qint64 statusField(const char* name) const {
        for (const QString& line : read(QStringLiteral("status")).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String(name)))
                return line.mid(static_cast<qsizetype>(qstrlen(name)))
                    .simplified()
                    .section(QLatin1Char(' '), 0, 0)
                    .toLongLong();
        return -1;
    }

    QString root_;
};
