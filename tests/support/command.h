// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>

// What a helper program did; `failure` says why it could not run or did not end well.
struct CommandResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    QString failure;

    bool ok() const { return failure.isEmpty(); }
};

// A child that outlives a killed test would hold its display or namespace for ever. The child
// starts with the limit of open files given, if any.
inline void DieWithParent(QProcess& process, std::optional<rlimit> openFiles = std::nullopt) {
    process.setChildProcessModifier([openFiles] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (openFiles)
            ::setrlimit(RLIMIT_NOFILE, &*openFiles);
    });
}

// Starts a helper that reads nothing and says nothing of interest; empty once it runs.
inline QString StartQuietly(QProcess& process, const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    DieWithParent(process);
    process.start();
    return process.waitForStarted(10000)
               ? QString()
               : QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
}

// Ends a helper, asking first, and lets go of it.
inline void EndProcess(std::unique_ptr<QProcess>& process) {
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(2000);
    }
    process.reset();
}

inline CommandResult
RunCommand(const QString& program, const QStringList& arguments, int timeoutMs = 20000,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    DieWithParent(process);
    CommandResult result;
    const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    process.start();
    if (!process.waitForStarted(timeoutMs)) {
        result.failure = command + QStringLiteral(": ") + process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        result.failure = command + QStringLiteral(": no answer in %1 ms").arg(timeoutMs);
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        result.failure = command + QStringLiteral(": crashed");
    else
        result.exitCode = process.exitCode();
    if (result.exitCode != 0 && result.failure.isEmpty())
        result.failure = command + QStringLiteral(": exit code %1: %2")
                                       .arg(result.exitCode)
                                       .arg(QString::fromLocal8Bit(result.errors.trimmed()));
    return result;
}
